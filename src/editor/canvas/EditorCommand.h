/*
 * Ties each editor command to a text name and converts in both directions. The enum is what code
 * passes around and switches on, while one constant table pairs every enumerator with its string.
 * The small functions in the nested namespace forward to that table and keep no state, so they can
 * be called in any order. A new command therefore needs an enumerator, a table row and a higher
 * count.
 */
#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The commands that menus and keys send to the editors through the responder chain: the
// canvas's edit, selection, arrangement and save commands, copy and paste, the
// container's zoom commands, and the chapter and edit commands of the video editor. The raw value
// is the action's selector name, the name the main menu and the context menu know the
// command by.
enum class EditorCommand {
    // The enumerators have no explicit values, so they number from 0 (copy) to 39 (showInFolder)
    // in this order. Inserting one in the middle renumbers those after it but leaves their strings
    // as they are.
    copy,
    paste,
    undo,
    redo,
    saveDocument,
    saveDocumentAs,
    trimBorders,
    selectAllLayersMenu,
    invertLayerSelection,
    selectSimilarMenu,
    deselectAllMenu,
    deleteSelection,
    duplicateSelection,
    bringLayerForward,
    sendLayerBackward,
    bringLayerToFront,
    sendLayerToBack,
    lockSelection,
    unlockAllLayers,
    alignSelectionLeft,
    alignSelectionHCenter,
    alignSelectionRight,
    alignSelectionTop,
    alignSelectionVCenter,
    alignSelectionBottom,
    distributeSelectionHorizontal,
    distributeSelectionVertical,
    zoomIn,
    zoomOut,
    zoomToFit,
    actualSize,
    renameChapter,
    splitChapter,
    deleteChapterMarker,
    addTrimRegion,
    addSpeedRegion,
    clearAllEdits,
    extractFrameForOCR,
    exportVideo,
    showInFolder,
};

// The count must follow the rows, 40 at present. An enumerator added above without a row here
// still compiles, so the enum and the table have to be kept in step by hand. The trailing colon is
// part of the name: copy pairs with "copy:", and no row holds a bare "copy".
inline constexpr RawValueTable<EditorCommand, 40> kEditorCommands{{{
    {EditorCommand::copy, "copy:"},
    {EditorCommand::paste, "paste:"},
    {EditorCommand::undo, "undo:"},
    {EditorCommand::redo, "redo:"},
    {EditorCommand::saveDocument, "saveDocument:"},
    {EditorCommand::saveDocumentAs, "saveDocumentAs:"},
    {EditorCommand::trimBorders, "trimBorders:"},
    {EditorCommand::selectAllLayersMenu, "selectAllLayersMenu:"},
    {EditorCommand::invertLayerSelection, "invertLayerSelection:"},
    {EditorCommand::selectSimilarMenu, "selectSimilarMenu:"},
    {EditorCommand::deselectAllMenu, "deselectAllMenu:"},
    {EditorCommand::deleteSelection, "deleteSelection:"},
    {EditorCommand::duplicateSelection, "duplicateSelection:"},
    {EditorCommand::bringLayerForward, "bringLayerForward:"},
    {EditorCommand::sendLayerBackward, "sendLayerBackward:"},
    {EditorCommand::bringLayerToFront, "bringLayerToFront:"},
    {EditorCommand::sendLayerToBack, "sendLayerToBack:"},
    {EditorCommand::lockSelection, "lockSelection:"},
    {EditorCommand::unlockAllLayers, "unlockAllLayers:"},
    {EditorCommand::alignSelectionLeft, "alignSelectionLeft:"},
    {EditorCommand::alignSelectionHCenter, "alignSelectionHCenter:"},
    {EditorCommand::alignSelectionRight, "alignSelectionRight:"},
    {EditorCommand::alignSelectionTop, "alignSelectionTop:"},
    {EditorCommand::alignSelectionVCenter, "alignSelectionVCenter:"},
    {EditorCommand::alignSelectionBottom, "alignSelectionBottom:"},
    {EditorCommand::distributeSelectionHorizontal, "distributeSelectionHorizontal:"},
    {EditorCommand::distributeSelectionVertical, "distributeSelectionVertical:"},
    {EditorCommand::zoomIn, "zoomIn:"},
    {EditorCommand::zoomOut, "zoomOut:"},
    {EditorCommand::zoomToFit, "zoomToFit:"},
    {EditorCommand::actualSize, "actualSize:"},
    {EditorCommand::renameChapter, "renameChapter:"},
    {EditorCommand::splitChapter, "splitChapter:"},
    {EditorCommand::deleteChapterMarker, "deleteChapterMarker:"},
    {EditorCommand::addTrimRegion, "addTrimRegion:"},
    {EditorCommand::addSpeedRegion, "addSpeedRegion:"},
    {EditorCommand::clearAllEdits, "clearAllEdits:"},
    {EditorCommand::extractFrameForOCR, "extractFrameForOCR:"},
    {EditorCommand::exportVideo, "exportVideo:"},
    {EditorCommand::showInFolder, "showInFolder:"},
}}};

namespace EditorCommands {
// Returns the string with its colon, for example "zoomIn:" for zoomIn.
inline QString toRaw(EditorCommand command) { return kEditorCommands.toRaw(command); }
// Text from outside may name no command, hence the optional: check it before use. The result is a
// plain enum value, so the viewed characters need to live only for the call.
inline std::optional<EditorCommand> fromRaw(QStringView raw) { return kEditorCommands.fromRaw(raw); }
// The size is part of the array's type, so this 40 has to change together with the table's. The
// caller receives its own copy.
inline std::array<EditorCommand, 40> allCases() { return kEditorCommands.allCases(); }
} // namespace EditorCommands

} // namespace vesk
