/*
 * Builds the option panes of the step, stamp and mosaic tools as stacks of rows inside a
 * StyleSection. Each builder asks for a set of bindings, makes its controls from them, and
 * registers callbacks with the section's onRefresh. A user action goes from the control through a
 * binding's set to the model; a refresh goes the other way and also decides which rows are shown
 * or enabled. The callbacks keep pointers or references to the view model and the options state,
 * so both must outlive the section. The bindings struct itself is a local of each builder, so
 * handlers copy the bindings they need.
 */
#include "inspector/view/StepStampMosaicSections.h"

#include "app/model/CommandKeys.h"
#include "editor/EditorNotifications.h"
#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "foundation/NotificationHub.h"
#include "inspector/MosaicWrites.h"
#include "inspector/SectionBindings.h"
#include "inspector/SelectedLayerEdits.h"
#include "inspector/StepShapeTiles.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/panels/EffectRows.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/CustomizeBlocks.h"
#include "inspector/rows/FontMenus.h"
#include "inspector/rows/LabeledColorRow.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/ShadowOpacityRows.h"
#include "inspector/view/StyleSections.h"
#include "layers/MosaicLayer.h"
#include "layers/StampLayer.h"
#include "ui/ControlSize.h"
#include "ui/EyedropperButton.h"
#include "ui/SegmentedPicker.h"
#include "ui/SizedComboBox.h"
#include "ui/SymbolIcon.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// A style section's numeric row: 72 wide label, display scale 1.
NumericRowSpec ssmRowSpec(const QString& label, double lower, double upper, double step = 1, int decimals = 0,
                       const QString& unit = {}) {
    // Fields not set here keep their defaults. A caller that needs more, such as the Rotate row
    // with its editingChanged hook, changes the returned spec before it builds the row.
    NumericRowSpec spec;
    spec.label = label;
    spec.lower = lower;
    spec.upper = upper;
    spec.step = step;
    spec.decimals = decimals;
    spec.unit = unit;
    return spec;
}

// Passing the row to the layout's constructor installs the layout on it, so the row must not have
// one already. Widgets added later become children of the row.
QHBoxLayout* ssmRowLayout(QWidget* row, int spacing = 6) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

// A width of 0 or less leaves the label at its natural size; with a positive width the controls of
// different rows start at the same x position.
QLabel* ssmCaptionLabel(const QString& text, QWidget* parent, int width = 72) {
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont(label->font()));
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

// Passes width 0 so that longer texts such as the scanning message are not squeezed into the 72
// wide column. The colour is set as a palette role, not a fixed colour, so it follows the theme.
QLabel* ssmSecondaryCaption(const QString& text, QWidget* parent) {
    QLabel* label = ssmCaptionLabel(text, parent, 0);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A menu picker: the label in the 72 wide column and a small combo box of `items`.
template <typename T>
QWidget* ssmMenuPickerRow(StyleSection* section, const QString& label, StyleBinding<T> binding,
                       std::vector<std::pair<T, QString>> items, const QString& objectName) {
    // The row is returned without being placed, so the caller has to add it to the section;
    // ssmSegmentedRow differs in that it adds its own row.
    auto* row = new QWidget(section);
    QHBoxLayout* layout = ssmRowLayout(row);
    layout->addWidget(ssmCaptionLabel(label, row));
    auto* menu = new SizedComboBox(ControlSize::small, row);
    menu->setObjectName(objectName);
    // A menu entry is tied to its value by position alone: entry i stands for items[i]. Both
    // lambdas below keep their own copy of the list in the same order, because the parameter is
    // gone once this function returns.
    for (const auto& [value, text] : items)
        menu->addItem(text);
    layout->addWidget(menu);
    layout->addStretch(1);
    // QComboBox sends activated for a choice by the user and not for setCurrentIndex, so a refresh
    // cannot write back through here. It is also sent when the current entry is picked again; the
    // comparison drops that case, so no write happens without a change.
    QObject::connect(menu, &QComboBox::activated, row, [binding, items](int index) {
        if (index >= 0 && index < int(items.size()) && !(binding.get() == items[std::size_t(index)].first))
            binding.set(items[std::size_t(index)].first);
    });
    // Turns the bound value back into a position. With the sequence items of the step section,
    // lowerLetter is found at index 2 and selects the third entry. A value that is not in the list
    // gives -1, which leaves the box without a selection instead of showing a wrong one.
    section->onRefresh([menu, binding, items] {
        const T current = binding.get();
        const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == current; });
        const QSignalBlocker blocker(menu);
        menu->setCurrentIndex(found == items.end() ? -1 : int(found - items.begin()));
    });
    return row;
}

// The row is made as a child of the section and its refresh is hooked up at once, but it is not
// placed in a layout. The caller adds it, either to the section or to a container of its own.
NumericSliderRow* ssmNumericRow(StyleSection* section, NumericRowSpec spec, StyleBinding<double> binding) {
    auto* row = new NumericSliderRow(std::move(spec), binding.get, [binding](double v) { binding.set(v); }, section);
    section->onRefresh([row] { row->refresh(); });
    return row;
}

// Stores the enum value under its own type and not as an int, so that value<T>() in the selection
// handler reads back the same type.
template <typename T> QVariant ssmVariantOf(const T& value) { return QVariant::fromValue(value); }

// A segmented picker under a 72 wide label; choosing a segment writes through `binding`.
template <typename T>
SegmentedPicker* ssmSegmentedRow(StyleSection* section, const QString& label, StyleBinding<T> binding,
                              std::vector<SegmentedPicker::Item> items, ControlSize size, const QString& objectName) {
    // Unlike the menu and numeric helpers, this one adds its row to the section itself. Callers
    // must not add it again and may ignore the returned picker.
    auto* row = new QWidget(section);
    QHBoxLayout* layout = ssmRowLayout(row);
    layout->addWidget(ssmCaptionLabel(label, row));
    auto* picker = new SegmentedPicker(row);
    picker->setObjectName(objectName);
    picker->setControlSize(size);
    picker->setItems(std::move(items));
    layout->addWidget(picker, 1);
    // The refresh below sets the selection without blocking signals. If that leads here, the
    // picker's value already equals the bound one and the comparison ends the round trip before
    // anything is written.
    QObject::connect(picker, &SegmentedPicker::selectionChanged, row, [binding](const QVariant& value) {
        if (!(binding.get() == value.value<T>()))
            binding.set(value.value<T>());
    });
    section->onRefresh([picker, binding] { picker->setSelection(ssmVariantOf(binding.get())); });
    section->addWidget(row);
    return picker;
}

// The Expanding policy lets the button fill the width it is given, while Fixed keeps it at its own
// height.
QPushButton* ssmFullWidthButton(const QString& symbol, const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setIcon(symbolIcon(symbol, button->palette(), QSize(14, 14)));
    button->setFont(controlFont(button->font(), ControlSize::small));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Kinds derived from MosaicLayer count too, unlike the exact match in ssmExactStamp. A null layer
// fails the cast, so isLocked is not reached for it, and an empty document gives false.
bool ssmHasUnlockedMosaic(const EditorVM& vm) {
    return std::any_of(vm.layers().begin(), vm.layers().end(), [](const LayerPtr& layer) {
        return dynamic_cast<const MosaicLayer*>(layer.get()) && !layer->isLocked();
    });
}

// The null test has to come first because typeid evaluates the dereferenced layer to find its
// dynamic type. Once the types are known to be equal, the static_cast needs no further check.
const StampLayer* ssmExactStamp(const LayerPtr& layer) {
    // Exactly a stamp: a kind derived from it is not this block's business.
    return layer && typeid(*layer) == typeid(StampLayer) ? static_cast<const StampLayer*>(layer.get()) : nullptr;
}

} // namespace

// Rows appear in the order they are added. Two of them depend on other settings: the corner row on
// the shape and the outline style row on the outline width. Both stay in the layout and are merely
// hidden, so they come back in the same place.
StyleSection* stepSection(EditorVM& vm, QWidget* parent) {
    StepBindings b = stepBindings(vm);
    auto* section = new StyleSection(ToolKind::step, 8, parent);
    section->setObjectName(QStringLiteral("stepSection"));
    section->addWidget(customizeColorBlock(vm, section));

    LabeledColorRow* number = labeledColorRow(localized("Number"), b.numberColor, nullptr, section);
    number->setObjectName(QStringLiteral("stepNumberRow"));
    section->addWidget(number);

    // The entries show the start of each sequence and are the same in every language, which is why
    // they are not passed through localized().
    section->addWidget(ssmMenuPickerRow<StepSequence>(
        section, localized("Type"), b.sequence,
        {{StepSequence::numeric, QStringLiteral("1 2 3")}, {StepSequence::upperLetter, QStringLiteral("A B C")},
         {StepSequence::lowerLetter, QStringLiteral("a b c")}, {StepSequence::upperRoman, QStringLiteral("I II III")},
         {StepSequence::lowerRoman, QStringLiteral("i ii iii")}},
        QStringLiteral("stepSequencePicker")));

    // The list is taken from allCases(), so the menu follows the order given there and a shape
    // added to it shows up without a change here.
    std::vector<std::pair<StepShape, QString>> shapes;
    for (StepShape shape : StepShapes::allCases())
        shapes.emplace_back(shape, stepShapeLabel(shape));
    section->addWidget(ssmMenuPickerRow<StepShape>(section, localized("Shape"), b.shape, shapes,
                                                QStringLiteral("stepShapePicker")));

    OptionalNumericRow* corner = stepCornerRow(vm, section);
    corner->setObjectName(QStringLiteral("stepCornerRow"));
    section->addWidget(corner);
    // The shape is read anew at each refresh. Hiding the row writes nothing, so switching from
    // roundedSquare to another shape and back does not in itself change the corner value.
    section->onRefresh([corner, &vm] {
        corner->setVisible(vm.styles()->stepShape() == StepShape::roundedSquare);
        corner->refresh();
    });

    // Groups the Next row and the Restart button in one container, with a gap of 4 between them
    // that does not depend on the section's spacing.
    auto* counter = new QWidget(section);
    counter->setObjectName(QStringLiteral("stepCounterRows"));
    auto* counterColumn = new QVBoxLayout(counter);
    counterColumn->setContentsMargins(0, 0, 0, 0);
    counterColumn->setSpacing(4);
    NumericSliderRow* next = ssmNumericRow(section, ssmRowSpec(localized("Next"), 1, 9999), b.next);
    next->setObjectName(QStringLiteral("stepNextRow"));
    // The helper made the row a child of the section; this moves it into the container. Its
    // refresh callback holds the row's pointer and keeps working after the move.
    next->setParent(counter);
    counterColumn->addWidget(next);
    auto* restart = new QPushButton(localized("Restart"), counter);
    restart->setObjectName(QStringLiteral("stepRestartButton"));
    restart->setFont(controlFont(restart->font(), ControlSize::small));
    // Copies just the restart function out of the bindings, since the struct ends with this call
    // while the button lives on.
    QObject::connect(restart, &QPushButton::clicked, counter, [restart = b.restart] { restart(); });
    counterColumn->addWidget(restart, 0, Qt::AlignLeft);
    section->addWidget(counter);

    // The range 20 to 80 in steps of 2 gives 31 sizes, all whole numbers, so no decimals are
    // shown.
    NumericSliderRow* size = ssmNumericRow(
        section, ssmRowSpec(localized("Size"), 20, 80, 2, 0, QStringLiteral("pt")),
        b.size);
    size->setObjectName(QStringLiteral("stepSizeRow"));
    section->addWidget(size);

    LabeledColorRow* outline = labeledColorRow(localized("Outline"), b.outlineColor, nullptr, section);
    outline->setObjectName(QStringLiteral("stepOutlineRow"));
    section->addWidget(outline);
    // Half point steps need the one decimal asked for here: without it 2.5 could not be told from
    // a whole number. The lower end, 0, is also the value that hides the style row below.
    NumericSliderRow* outlineWidth =
        ssmNumericRow(section,
                   ssmRowSpec(localized("Outline width"), 0, 8, 0.5, 1, QStringLiteral("pt")),
                   b.outlineWidth);
    outlineWidth->setObjectName(QStringLiteral("stepOutlineWidthRow"));
    section->addWidget(outlineWidth);
    auto* outlineStyle = new BorderStyleRow(b.outlineStyle, 72, section);
    outlineStyle->setObjectName(QStringLiteral("stepOutlineStyleRow"));
    section->addWidget(outlineStyle);
    // An outline of width 0 has no line to style, so the row goes away at exactly 0 and is there
    // from 0.5, the first step above it.
    section->onRefresh([outlineStyle, &vm] {
        outlineStyle->setVisible(vm.styles()->stepOutlineWidth() > 0);
        outlineStyle->refresh();
    });

    // This menu, the family menu and the opacity row come from their own factories and not from
    // the helpers above, so each gets its refresh callback here. A row added without one would not
    // be updated by the section's refresh through this code.
    FontWeightMenu* weight = fontWeightMenu(b.fontWeight, section);
    weight->setObjectName(QStringLiteral("stepFontWeightPicker"));
    section->addWidget(weight);
    section->onRefresh([weight] { weight->refresh(); });
    FontFamilyMenu* family = fontFamilyMenu(b.fontFamily, section);
    section->addWidget(family);
    section->onRefresh([family] { family->refresh(); });

    ShadowOpacityRows* opacity = opacityRow(b.shadow, b.opacity, section);
    section->addWidget(opacity);
    section->onRefresh([opacity] { opacity->refresh(); });
    return section;
}

// The rows at the top set up stamps in general; the block below them deals with the selected stamp
// and is hidden without one. One refresh callback keeps the whole block in step with the
// selection.
StyleSection* stampSection(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    StampBindings b = stampBindings(vm, state);
    auto* section = new StyleSection(ToolKind::stamp, 8, parent);
    section->setObjectName(QStringLiteral("stampSection"));
    section->addWidget(customizeBlock(vm, localized("Size"), b.size, 20, 120, 2, section));
    ShadowOpacityRows* opacity = opacityRow(b.shadow, b.opacity, section);
    section->addWidget(opacity);
    section->onRefresh([opacity] { opacity->refresh(); });

    // The Selected Stamp block: built once, shown while exactly a stamp is selected.
    auto* block = new QWidget(section);
    block->setObjectName(QStringLiteral("selectedStampBlock"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* divider = new QFrame(block);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    QLabel* title = ssmSecondaryCaption(localized("Selected Stamp"), block);
    // font() gives read-only access, so the weight is changed on a copy that is then set back. The
    // copy keeps the caption size chosen by the helper.
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    // The lambdas below run long after this function has returned. They copy these pointers, which
    // stay usable as long as the objects behind them exist.
    EditorVM* model = &vm;
    ToolOptionsState* view = &state;
    NumericRowSpec rotateSpec = ssmRowSpec(localized("Rotate"), -180, 180, 1, 0, QStringLiteral("\u00B0"));
    // One drag of the slider is one undo step, pushed when it ends and only if it moved.
    rotateSpec.editingChanged = [model, view](bool editing) {
        SelectedLayerEdits::stampRotationSliderEditingChanged(*model, *view, editing);
    };
    rotateSpec.commitOnlyTypedText = true;
    auto* rotate = new NumericSliderRow(rotateSpec, b.rotate.get, [set = b.rotate.set](double v) { set(v); }, block);
    rotate->setObjectName(QStringLiteral("stampRotateRow"));
    column->addWidget(rotate);

    auto* flipRow = new QWidget(block);
    flipRow->setObjectName(QStringLiteral("stampFlipRow"));
    QHBoxLayout* flipLayout = ssmRowLayout(flipRow);
    flipLayout->addWidget(ssmCaptionLabel(localized("Flip"), flipRow));
    // Makes one flip button and places it in the row. The lambda captures the local layout and row
    // by reference, which holds because it is called just here, before the function returns; the
    // click handler keeps its own copy of the binding.
    auto flipToggle = [&](const QString& symbol, const QString& tip, StyleBinding<bool> binding) {
        auto* toggle = new QToolButton(flipRow);
        toggle->setCheckable(true);
        toggle->setAutoRaise(false);
        toggle->setToolTip(tip);
        toggle->setIcon(symbolIcon(symbol, toggle->palette(), QSize(12, 12)));
        // Clicking a toggle leaves the keyboard focus where it was.
        toggle->setFocusPolicy(Qt::NoFocus);
        // The signal carries the state after the click, so it can be written as it is. It is not
        // sent by setChecked, which the refresh uses.
        QObject::connect(toggle, &QToolButton::clicked, toggle, [binding](bool on) { binding.set(on); });
        flipLayout->addWidget(toggle);
        // Hands the binding back with the button so that the refresh callback can read the value
        // that belongs to it.
        return std::pair{toggle, binding};
    };
    const auto [flipH, flipHBinding] =
        flipToggle(QStringLiteral("arrow.left.and.right"), localized("Flip Horizontal"), b.flipHorizontal);
    const auto [flipV, flipVBinding] =
        flipToggle(QStringLiteral("arrow.up.and.down"), localized("Flip Vertical"), b.flipVertical);
    flipH->setObjectName(QStringLiteral("stampFlipHorizontal"));
    flipV->setObjectName(QStringLiteral("stampFlipVertical"));
    flipLayout->addStretch(1);
    column->addWidget(flipRow);
    section->addWidget(block);

    // The selection is looked up at each refresh, so the block follows it when it changes. Without
    // a stamp the callback returns early: the angle and flips are then not read, and the hidden
    // controls keep what they last showed.
    section->onRefresh([block, rotate, flipH, flipV, hb = flipHBinding, vb = flipVBinding, model] {
        const bool stamp = ssmExactStamp(model->selectedLayer()) != nullptr;
        block->setVisible(stamp);
        if (!stamp)
            return;
        // Showing writes nothing: an angle beyond ±180 from a project stays as it is
        // until the user moves the row.
        rotate->refresh();
        // setChecked sends toggled when the state changes. The blockers silence the buttons until
        // the callback ends, so showing a stamp's flips is not announced as an edit.
        const QSignalBlocker blockH(flipH);
        const QSignalBlocker blockV(flipV);
        flipH->setChecked(hb.get());
        flipV->setChecked(vb.get());
    });
    return section;
}

// The actions on the whole image come first, then the style rows. The first refresh callback
// handles the scan and the Select All button, the second picks the rows that fit the current style
// and shape.
StyleSection* mosaicSection(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    MosaicBindings b = mosaicBindings(vm, state);
    auto* section = new StyleSection(ToolKind::mosaic, 8, parent);
    section->setObjectName(QStringLiteral("mosaicSection"));
    EditorVM* model = &vm;
    ToolOptionsState* view = &state;

    QPushButton* autoRedact = ssmFullWidthButton(QStringLiteral("wand.and.stars"), localized("Auto Redact"), section);
    autoRedact->setObjectName(QStringLiteral("autoRedactButton"));
    autoRedact->setToolTip(CommandKeys::withKeys(localized("Smart Redact"), CommandKeys::smartRedact()));
    // Giving the section as context ends the connection when the section is destroyed, so a late
    // click cannot reach the lambda after that.
    QObject::connect(autoRedact, &QPushButton::clicked, section, [view] {
        // The flag is checked again here: a press queued before the button disabled
        // itself must not start a second scan.
        if (!view->smartRedactBusy && view->startSmartRedact)
            view->startSmartRedact();
    });
    section->addWidget(autoRedact);

    auto* progress = new QWidget(section);
    progress->setObjectName(QStringLiteral("smartRedactProgressRow"));
    QHBoxLayout* progressLayout = ssmRowLayout(progress, 4);
    auto* spinner = new QProgressBar(progress);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage,
    // because the scan reports no progress here.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 6);
    progressLayout->addWidget(spinner);
    progressLayout->addWidget(ssmSecondaryCaption(localized("Scanning image\u2026"), progress));
    progressLayout->addStretch(1);
    section->addWidget(progress);

    QPushButton* selectAll =
        ssmFullWidthButton(QStringLiteral("rectangle.stack.badge.checkmark"), localized("Select All Blurs"), section);
    selectAll->setObjectName(QStringLiteral("selectAllBlursButton"));
    QObject::connect(selectAll, &QPushButton::clicked, section, [model] {
        // The section goes with the tool change; everything below uses the model only.
        model->setCurrentTool(ToolKind::selection);
        model->selectAllMosaicLayers();
        NotificationHub::shared().post(QString::fromLatin1(Notifications::kCanvasNeedsRedraw));
    });
    section->addWidget(selectAll);
    section->onRefresh([autoRedact, progress, selectAll, view, model] {
        // Without the scan actions there is nothing to start, so neither the button nor
        // its progress row is offered; while a scan runs the button stays but refuses.
        const bool offered = bool(view->startSmartRedact);
        // With a scan action set and a scan running, the button is visible but disabled and the
        // progress row shows. With no action set both are hidden, whatever the busy flag says.
        // Select All does not depend on the scan, just on there being an unlocked mosaic.
        autoRedact->setVisible(offered);
        autoRedact->setEnabled(!view->smartRedactBusy);
        progress->setVisible(offered && view->smartRedactBusy);
        selectAll->setEnabled(ssmHasUnlockedMosaic(*model));
    });

    // The type picked here decides which of the block size, blur radius and colour rows is visible
    // further down. The helper has already added the row, so its result is not used.
    ssmSegmentedRow<MosaicStyle>(section, localized("Type"), b.style,
                              {SegmentedPicker::item(MosaicStyle::pixelate, SegmentedPicker::Label::text(localized("Pixelate"))),
                               SegmentedPicker::item(MosaicStyle::gaussian, SegmentedPicker::Label::text(localized("Blur"))),
                               SegmentedPicker::item(MosaicStyle::solid, SegmentedPicker::Label::text(localized("Solid")))},
                              ControlSize::regular, QStringLiteral("mosaicStylePicker"));
    ssmSegmentedRow<MosaicShape>(
        section, localized("Shape"), b.shape,
        {SegmentedPicker::item(MosaicShape::rect, SegmentedPicker::Label::symbol(QStringLiteral("rectangle"))),
         SegmentedPicker::item(MosaicShape::roundedRect,
                               SegmentedPicker::Label::symbol(QStringLiteral("rectangle.roundedtop"))),
         SegmentedPicker::item(MosaicShape::ellipse, SegmentedPicker::Label::symbol(QStringLiteral("circle"))),
         SegmentedPicker::item(MosaicShape::polygon, SegmentedPicker::Label::symbol(QStringLiteral("lasso")))},
        ControlSize::regular, QStringLiteral("mosaicShapePicker"));

    // The first function reads the radius straight from the tool style. The other two write
    // through separate bindings, one for switching the override and one for the radius, so a
    // change of either takes its own path to the model.
    auto* corner = new CornerRadiusRows(
        CornerRadiusRows::Binding{
            [model] { return model->styles()->mosaicCornerRadius(); },
            [setOn = b.cornerOverride.set](bool on) { setOn(on); },
            [setRadius = b.corner.set](double radius) { setRadius(radius); },
        },
        true, section);
    corner->setObjectName(QStringLiteral("mosaicCornerRows"));
    section->addWidget(corner);

    CustomizeBlock* blockSize = mosaicBlockSizeRow(vm, [set = b.blockSize.set](double v) { set(v); }, section);
    blockSize->setObjectName(QStringLiteral("mosaicBlockSizeRow"));
    section->addWidget(blockSize);
    CustomizeBlock* blurRadius = mosaicBlurRadiusRow(vm, [set = b.blurRadius.set](double v) { set(v); }, section);
    blurRadius->setObjectName(QStringLiteral("mosaicBlurRadiusRow"));
    section->addWidget(blurRadius);

    auto* solid = new QWidget(section);
    solid->setObjectName(QStringLiteral("mosaicSolidColorRow"));
    QHBoxLayout* solidLayout = ssmRowLayout(solid);
    solidLayout->addWidget(ssmCaptionLabel(localized("Color"), solid));
    // One copy of the binding serves both the well and the eyedropper, so a colour taken with
    // either ends up in the same place.
    const StyleBinding<CodableColor> solidColor = b.solidColor;
    auto* well = new ColorWell(solidColor.get, [solidColor](const CodableColor& c) { solidColor.set(c); },
                               [] { return false; }, 32, solid);
    solidLayout->addWidget(well);
    // The eyedropper works with SRGBColor while the style holds a CodableColor, so the value is
    // converted on the way in and on the way out.
    auto* eyedropper = new EyedropperButton(
        ColorBinding{[solidColor] { return toSRGBColor(solidColor.get()); },
                     [solidColor](const SRGBColor& c) { solidColor.set(toCodableColor(c)); }},
        false, nullptr, solid);
    solidLayout->addWidget(eyedropper);
    solidLayout->addStretch(1);
    section->addWidget(solid);

    // The three style rows exclude each other: pixelate shows the block size, gaussian the blur
    // radius and solid the colour. The corner row depends on the shape instead, so it can appear
    // beside any of them; a solid rounded rectangle shows both colour and corner.
    section->onRefresh([corner, blockSize, blurRadius, solid, well, model] {
        const ToolStyleState& s = *model->styles();
        corner->setVisible(s.mosaicShape() == MosaicShape::roundedRect);
        corner->refresh();
        blockSize->setVisible(s.mosaicStyle() == MosaicStyle::pixelate);
        blurRadius->setVisible(s.mosaicStyle() == MosaicStyle::gaussian);
        solid->setVisible(s.mosaicStyle() == MosaicStyle::solid);
        // Asks for a repaint, since the well's colour may have changed without the user touching
        // it.
        well->update();
    });
    return section;
}

} // namespace vesk
