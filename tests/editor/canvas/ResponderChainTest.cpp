/*
 * Checks how an editor command finds its receiver by climbing from a widget through its parents,
 * and that commands survive the trip to their text names and back. A small widget subclass answers
 * for a fixed set of commands, gives one validation result for them all and logs what it ran, so
 * the tests can tell which widget of a parent chain was picked.
 */
#include "editor/canvas/ResponderChain.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <set>

using namespace vesk;

namespace {

// A widget that handles a fixed set of commands, enabled or not, and records what it ran.
class Responder : public QWidget, public CommandResponder {
public:
    Responder(std::set<EditorCommand> handled, bool enabled, QWidget* parent = nullptr)
        : QWidget(parent), m_handled(std::move(handled)), m_enabled(enabled) {}
    bool handles(EditorCommand command) const override { return m_handled.contains(command); }
    // Ignores the command, so the result tells who was asked: true means the container below,
    // false the canvas or nobody.
    bool validate(EditorCommand) const override { return m_enabled; }
    void perform(EditorCommand command) override { performed.push_back(command); }
    std::vector<EditorCommand> performed;

private:
    std::set<EditorCommand> m_handled;
    bool m_enabled;
};

} // namespace

TEST(EditorCommand, EveryCommandRoundTripsThroughItsSelectorName) {
    std::set<QString> names;
    for (EditorCommand command : EditorCommands::allCases()) {
        const QString raw = EditorCommands::toRaw(command);
        EXPECT_TRUE(raw.endsWith(QLatin1Char(':'))) << raw.toStdString();
        EXPECT_EQ(EditorCommands::fromRaw(raw), command) << raw.toStdString();
        names.insert(raw);
    }
    // The set drops duplicates, so the sizes match only if no two commands share a name.
    EXPECT_EQ(names.size(), EditorCommands::allCases().size());
    EXPECT_EQ(EditorCommands::fromRaw(u"zoomIn:"), EditorCommand::zoomIn);
    EXPECT_EQ(EditorCommands::fromRaw(u"alignSelectionHCenter:"), EditorCommand::alignSelectionHCenter);
    // The lookup wants the exact name: without the colon, or in another case, it finds no command.
    EXPECT_FALSE(EditorCommands::fromRaw(u"zoomIn"));
    EXPECT_FALSE(EditorCommands::fromRaw(u"ZOOMIN:"));
}

TEST(ResponderChain, TheFirstAncestorThatHandlesTheCommandReceivesIt) {
    // window > container (zoom, enabled) > middle (plain) > canvas (copy, disabled)
    Responder container({EditorCommand::zoomIn, EditorCommand::copy}, true);
    QWidget middle(&container);
    // Declared after its parents so that it is destroyed first; a QWidget deletes the children it
    // still has, which must not happen to one on the stack.
    Responder canvas({EditorCommand::copy}, false, &middle);

    EXPECT_EQ(ResponderChain::target(EditorCommand::copy, &canvas), &canvas);
    EXPECT_EQ(ResponderChain::target(EditorCommand::zoomIn, &canvas), &container);
    EXPECT_EQ(ResponderChain::target(EditorCommand::zoomIn, &middle), &container);
    EXPECT_EQ(ResponderChain::target(EditorCommand::paste, &canvas), nullptr);

    // The nearest responder answers validation even when an ancestor would enable it.
    EXPECT_FALSE(ResponderChain::validate(EditorCommand::copy, &canvas));
    EXPECT_TRUE(ResponderChain::validate(EditorCommand::zoomIn, &canvas));
    EXPECT_FALSE(ResponderChain::validate(EditorCommand::paste, &canvas));

    // Performing does not validate: the responder's own conditions decide.
    EXPECT_TRUE(ResponderChain::perform(EditorCommand::copy, &canvas));
    EXPECT_TRUE(ResponderChain::perform(EditorCommand::zoomIn, &canvas));
    EXPECT_FALSE(ResponderChain::perform(EditorCommand::paste, &canvas));
    // One entry each: copy ran on the disabled canvas and did not go on to the container, which
    // handles it too.
    EXPECT_EQ(canvas.performed, std::vector<EditorCommand>{EditorCommand::copy});
    EXPECT_EQ(container.performed, std::vector<EditorCommand>{EditorCommand::zoomIn});
}
