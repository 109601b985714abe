/*
 * Keeps a fixed table of symbol names with search words, grouped under category names, and hands
 * it out by const reference. The table is built on the first call and every later call returns the
 * same object, so callers share one copy and none of them can alter it through that reference.
 * Nothing here searches or draws; the entries are plain data.
 */
#include "layers/StampPresets.h"

namespace vesk {

// The order of the rows is the display order, so moving a row moves the stamp. Each symbol appears
// once in the whole table, but search words repeat: "reject" belongs to both the cross and the
// thumbs-down, "like" to the thumbs-up and the heart. A search by word must therefore expect
// several hits, also across categories.
const std::vector<StampCategory>& builtInStampCategories() {
    // A function-local static is initialised once, even when several threads make the first call
    // together, and it is ready for callers that run during static initialisation elsewhere.
    // Inside the braces the strings are matched by position, symbol first and search words second;
    // both are QString, so swapping them would still compile.
    static const std::vector<StampCategory> categories{
        {QStringLiteral("Common"),
         {{QStringLiteral("checkmark.circle.fill"), QStringLiteral("check ok yes correct")},
          {QStringLiteral("xmark.circle.fill"), QStringLiteral("cross no wrong reject")},
          {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warn warning alert caution")},
          {QStringLiteral("info.circle.fill"), QStringLiteral("info information note")},
          {QStringLiteral("questionmark.circle.fill"), QStringLiteral("question help ask")},
          {QStringLiteral("hand.thumbsup.fill"), QStringLiteral("thumbsup like approve")},
          {QStringLiteral("hand.thumbsdown.fill"), QStringLiteral("thumbsdown dislike reject")}}},
        {QStringLiteral("Arrows"),
         {{QStringLiteral("arrow.right.circle.fill"), QStringLiteral("arrow right next")},
          {QStringLiteral("arrow.left.circle.fill"), QStringLiteral("arrow left back")},
          {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("arrow up")},
          {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("arrow down")},
          {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("refresh reload cycle")},
          {QStringLiteral("arrowshape.bounce.forward.fill"), QStringLiteral("bounce forward reply")}}},
        {QStringLiteral("Emphasis"),
         {{QStringLiteral("star.fill"), QStringLiteral("star favorite")},
          {QStringLiteral("heart.fill"), QStringLiteral("heart love like")},
          {QStringLiteral("flag.fill"), QStringLiteral("flag mark")},
          {QStringLiteral("pin.fill"), QStringLiteral("pin stick")},
          {QStringLiteral("bolt.fill"), QStringLiteral("bolt fast lightning")},
          {QStringLiteral("flame.fill"), QStringLiteral("flame hot fire")},
          {QStringLiteral("bookmark.fill"), QStringLiteral("bookmark save")}}},
        {QStringLiteral("UI"),
         {{QStringLiteral("cursorarrow"), QStringLiteral("cursor pointer")},
          {QStringLiteral("cursorarrow.click"), QStringLiteral("cursor click tap")},
          {QStringLiteral("hand.tap.fill"), QStringLiteral("tap touch finger")},
          {QStringLiteral("keyboard"), QStringLiteral("keyboard type")},
          {QStringLiteral("magnifyingglass.circle.fill"), QStringLiteral("search zoom magnify")},
          {QStringLiteral("gearshape.fill"), QStringLiteral("settings gear preferences")},
          {QStringLiteral("paintbrush.fill"), QStringLiteral("paint brush edit")}}},
        {QStringLiteral("Chat"),
         {{QStringLiteral("message.fill"), QStringLiteral("message chat")},
          {QStringLiteral("bubble.left.fill"), QStringLiteral("bubble speak talk")},
          {QStringLiteral("quote.bubble.fill"), QStringLiteral("quote cite")},
          {QStringLiteral("envelope.fill"), QStringLiteral("email mail")},
          {QStringLiteral("phone.fill"), QStringLiteral("phone call")},
          {QStringLiteral("bell.fill"), QStringLiteral("bell notify alert")}}},
        {QStringLiteral("Status"),
         {{QStringLiteral("checkmark.seal.fill"), QStringLiteral("verified seal approved")},
          {QStringLiteral("xmark.seal.fill"), QStringLiteral("rejected seal denied")},
          {QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("stop error critical")},
          {QStringLiteral("shield.fill"), QStringLiteral("shield protect secure")},
          {QStringLiteral("lock.fill"), QStringLiteral("lock locked private")},
          {QStringLiteral("lock.open.fill"), QStringLiteral("unlock unlocked public")},
          {QStringLiteral("eye.fill"), QStringLiteral("eye view visible")}}},
    };
    // The vector is const and never resized, so references to its elements stay valid until static
    // objects are destroyed at exit.
    return categories;
}

} // namespace vesk
