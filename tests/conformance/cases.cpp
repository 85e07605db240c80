// The contract of ui/, as cases that run the same on every backend. Each
// case gets a fresh, shown form and checks what its class's header promises.
#include "tests/conformance/cases.h"

#include "tests/conformance/probe.h"
#include "ui/button.h"
#include "ui/combobox.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/radiogroup.h"
#include "ui/timer.h"

#include <string>

namespace conformance {

namespace {

// Text with characters outside ASCII, as the program's own texts are.
const std::string kChinese = "工作模式";

template <typename Control> Control* Add(ui::TForm& form) {
    auto* control = new Control(&form);
    control->SetParent(&form);
    return control;
}

void FormReadsBackItsSettings(Check& check, ui::TForm& form) {
    form.SetCaption("遥控器");
    form.SetClientSize(300, 200);
    form.SetPosition(40, 30);
    check.Equal(form.Caption(), std::string("遥控器"), "caption");
    check.Equal(form.ClientWidth(), 300, "client width");
    check.Equal(form.ClientHeight(), 200, "client height");
    check.Equal(form.Left(), 40, "left");
    check.Equal(form.Top(), 30, "top");
    check.That(form.Visible(), "visible once shown");
}

void TimerStartsOnAtOneSecond(Check& check, ui::TForm& form) {
    ui::TTimer timer(&form);
    check.That(timer.Enabled(), "a new timer is enabled");
    check.Equal(timer.Interval(), 1000, "interval");
    check.Equal(timer.Tag(), 0, "tag");
}

void TimerFiresOnlyWhileEnabled(Check& check, ui::TForm& form) {
    ui::TTimer timer(&form);
    int ticks = 0;
    timer.OnTimer = [&](ui::TObject* sender) {
        check.That(sender == &timer, "the timer is the sender");
        ++ticks;
    };
    timer.SetInterval(10);
    check.That(RunEvents(10000, [&] { return ticks >= 3; }), "fires again and again");
    timer.SetEnabled(false);
    check.That(!timer.Enabled(), "reports off");
    const int before = ticks;
    RunEvents(100);
    check.Equal(ticks, before, "ticks while off");
    timer.SetEnabled(true);
    check.That(RunEvents(10000, [&] { return ticks > before; }), "fires once on again");
}

void TimerWithNoIntervalNeverFires(Check& check, ui::TForm& form) {
    ui::TTimer timer(&form);
    int ticks = 0;
    timer.OnTimer = [&](ui::TObject*) { ++ticks; };
    timer.SetInterval(0);
    RunEvents(150);
    check.Equal(ticks, 0, "ticks at interval 0");
    check.That(timer.Enabled(), "still reports on");
}

void ButtonDefaults(Check& check, ui::TForm& form) {
    auto* button = Add<ui::TButton>(form);
    check.Equal(button->Width(), ui::TButton::DefaultWidth, "width");
    check.Equal(button->Height(), ui::TButton::DefaultHeight, "height");
    check.That(button->Enabled() && ShownEnabled(*button), "enabled");
    check.Equal(button->Caption(), std::string(), "caption");
    check.That(button->Parent() == &form, "parent");
}

void BoundsReadBackAsSet(Check& check, ui::TForm& form) {
    auto* button = Add<ui::TButton>(form);
    button->SetBounds(24, 56, 57, 33);
    check.Equal(button->Left(), 24, "left");
    check.Equal(button->Top(), 56, "top");
    check.Equal(button->Width(), 57, "width");
    check.Equal(button->Height(), 33, "height");
}

void CaptionsAreShown(Check& check, ui::TForm& form) {
    auto* button = Add<ui::TButton>(form);
    auto* label = Add<ui::TLabel>(form);
    auto* group = Add<ui::TRadioGroup>(form);
    for (ui::TControl* control :
         {static_cast<ui::TControl*>(button), static_cast<ui::TControl*>(label),
          static_cast<ui::TControl*>(group)}) {
        control->SetCaption(kChinese);
        check.Equal(control->Caption(), kChinese, "caption");
        check.Equal(ShownText(*control), kChinese, "shown");
    }
}

void ClickRaisesOnClickUnlessDisabled(Check& check, ui::TForm& form) {
    auto* button = Add<ui::TButton>(form);
    int clicks = 0;
    button->OnClick = [&](ui::TObject* sender) {
        check.That(sender == button, "the button is the sender");
        ++clicks;
    };
    Click(*button);
    check.Equal(clicks, 1, "clicks while enabled");
    button->SetEnabled(false);
    check.That(!button->Enabled() && !ShownEnabled(*button), "shown disabled");
    Click(*button);
    check.Equal(clicks, 1, "clicks while disabled");
}

void LabelTakesTheSizeOfItsText(Check& check, ui::TForm& form) {
    auto* label = Add<ui::TLabel>(form);
    label->SetBounds(8, 480, 300, 100);
    label->SetCaption("返回值:");
    const int width = label->Width();
    const int height = label->Height();
    check.Equal(label->Left(), 8, "left");
    check.Equal(label->Top(), 480, "top");
    check.That(width > 0 && width < 300, "as wide as the text, not as given");
    check.That(height > 0 && height < 100, "a line high, not as given");
    label->SetCaption("返回值:FF");
    check.That(label->Width() > width, "widens with the text");
    check.Equal(label->Height(), height, "height with a longer text");
    label->SetCaption("");
    check.Equal(label->Height(), height, "height of an empty caption");
    label->SetBounds(8, 480, 300, 100);
    check.That(label->Width() < 300, "new bounds keep the text's size");
}

void ComboBoxStartsEmpty(Check& check, ui::TForm& form) {
    auto* box = Add<ui::TComboBox>(form);
    check.Equal(box->Width(), 145, "width");
    check.Equal(box->Height(), 21, "height");
    check.Equal(box->ItemCount(), 0, "items");
    check.Equal(box->ItemIndex(), -1, "selected");
    check.Equal(box->Caption(), std::string(), "caption");
    box->AddItem("COM1");
    box->AddItem("COM2");
    check.Equal(box->ItemCount(), 2, "items added");
    check.Equal(box->ItemIndex(), -1, "adding selects nothing");
    check.Equal(box->Item(1), std::string("COM2"), "item 1");
    check.Equal(box->Item(2), std::string(), "item out of range");
}

void ComboBoxCaptionIsTheSelectedItem(Check& check, ui::TForm& form) {
    auto* box = Add<ui::TComboBox>(form);
    for (const char* item : {"COM1", "COM2", "COM3"}) {
        box->AddItem(item);
    }
    box->SetItemIndex(1);
    check.Equal(box->Caption(), std::string("COM2"), "caption");
    check.Equal(box->Text(), std::string("COM2"), "text");
    check.Equal(ShownText(*box), std::string("COM2"), "shown");
    box->SetCaption("COM3");
    check.Equal(box->ItemIndex(), 2, "setting the caption selects the item");
    box->SetCaption("COM9");
    check.Equal(box->ItemIndex(), -1, "a caption no item has selects nothing");
    check.Equal(box->Caption(), std::string(), "caption with nothing selected");
    box->SetItemIndex(7);
    check.Equal(box->ItemIndex(), -1, "an index out of range selects nothing");
    ChooseItem(*box, 0);
    check.Equal(box->ItemIndex(), 0, "the user's choice");
    check.Equal(box->Caption(), std::string("COM1"), "caption of the user's choice");
}

void RadioGroupStartsEmpty(Check& check, ui::TForm& form) {
    auto* group = Add<ui::TRadioGroup>(form);
    check.Equal(group->Width(), 185, "width");
    check.Equal(group->Height(), 105, "height");
    check.Equal(group->ItemCount(), 0, "items");
    check.Equal(group->ItemIndex(), -1, "checked");
    group->AddItem("学习");
    group->AddItem("发码");
    check.Equal(group->ItemCount(), 2, "items added");
    check.Equal(group->ItemIndex(), -1, "adding checks nothing");
}

void RadioGroupChecksOneItem(Check& check, ui::TForm& form) {
    auto* group = Add<ui::TRadioGroup>(form);
    group->SetBounds(24, 8, 337, 33);
    group->SetColumns(2);
    group->AddItem("学习");
    group->AddItem("发码");
    group->SetItemIndex(1);
    check.Equal(group->ItemIndex(), 1, "checked by the program");
    ClickItem(*group, 0);
    check.Equal(group->ItemIndex(), 0, "checked by a click");
    group->SetItemIndex(5);
    check.Equal(group->ItemIndex(), -1, "an index out of range unchecks all");
}

void RadioGroupFillsColumnsFirst(Check& check, ui::TForm& form) {
    auto* group = Add<ui::TRadioGroup>(form);
    group->SetBounds(10, 10, 300, 120);
    group->SetColumns(2);
    for (const char* item : {"一", "二", "三", "四", "五"}) {
        group->AddItem(item);
    }
    // Three rows: 一 二 三 down the first column, 四 五 down the second.
    const Box one = ItemBox(*group, 0);
    const Box two = ItemBox(*group, 1);
    const Box three = ItemBox(*group, 2);
    const Box four = ItemBox(*group, 3);
    const Box five = ItemBox(*group, 4);
    check.That(one.left == two.left && two.left == three.left, "items 0-2 share a column");
    check.That(one.top < two.top && two.top < three.top, "items 0-2 go down");
    check.That(four.left > one.left && four.left == five.left, "items 3-4 in the next column");
    check.Equal(four.top, one.top, "item 3 starts the next column at the top");
    check.Equal(five.top, two.top, "item 4 in row 2");
    check.That(one.width > 0 && one.height > 0, "items have a size");
}

void TabFollowsTheTabOrder(Check& check, ui::TForm& form) {
    auto* a = Add<ui::TButton>(form);
    auto* label = Add<ui::TLabel>(form);
    auto* b = Add<ui::TComboBox>(form);
    auto* c = Add<ui::TButton>(form);
    a->SetBounds(10, 10, 75, 25);
    label->SetCaption("L");
    b->SetBounds(10, 40, 75, 21);
    b->AddItem("COM1");
    c->SetBounds(10, 70, 75, 25);
    // Made a, b, c; ordered c, a, b. A label takes no focus and no place.
    c->SetTabOrder(0);
    a->SetTabOrder(1);
    label->SetTabOrder(0);
    b->SetTabOrder(2);
    Focus(*c);
    check.That(HasFocus(*c), "the focus is where it was put");
    PressTab(form);
    check.That(HasFocus(*a), "Tab goes from position 0 to 1");
    PressTab(form);
    check.That(HasFocus(*b), "and on to 2");
    PressTab(form);
    check.That(HasFocus(*c), "and round to 0, past the label");
}

} // namespace

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"form reads back its settings", FormReadsBackItsSettings},
        {"timer starts on at one second", TimerStartsOnAtOneSecond},
        {"timer fires only while enabled", TimerFiresOnlyWhileEnabled},
        {"timer with no interval never fires", TimerWithNoIntervalNeverFires},
        {"button defaults", ButtonDefaults},
        {"bounds read back as set", BoundsReadBackAsSet},
        {"captions are shown", CaptionsAreShown},
        {"click raises OnClick unless disabled", ClickRaisesOnClickUnlessDisabled},
        {"label takes the size of its text", LabelTakesTheSizeOfItsText},
        {"combo box starts empty", ComboBoxStartsEmpty},
        {"combo box caption is the selected item", ComboBoxCaptionIsTheSelectedItem},
        {"radio group starts empty", RadioGroupStartsEmpty},
        {"radio group checks one item", RadioGroupChecksOneItem},
        {"radio group fills columns first", RadioGroupFillsColumnsFirst},
        {"Tab follows the tab order", TabFollowsTheTabOrder},
    };
    return cases;
}

} // namespace conformance
