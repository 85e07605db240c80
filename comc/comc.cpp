#include "comc/comc.h"

#include "comc/form1_layout.h"
#include "comc/form1_text.h"
#include "comc/reply_text.h"
#include "keypad/caption_file.h"
#include "keypad/key_caption.h"
#include "serial/command.h"
#include "serial/unit_port.h"
#include "ui/application.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

TForm1* Form1 = nullptr;
std::array<ui::TButton*, keypad::KEY_COUNT> KeyButtons{};

namespace {

template <typename Control> void Place(Control* control, const form1::Bounds& b) {
    control->SetBounds(b.Left, b.Top, b.Width, b.Height);
}

} // namespace

// Loads the form description: window settings first, then the fixed controls
// in field order.
TForm1::TForm1(ui::TComponent* Owner)
    : ui::TForm(Owner), Timer1(new ui::TTimer(this)), RadioGroup1(new ui::TRadioGroup(this)),
      Label1(new ui::TLabel(this)), ComboBox1(new ui::TComboBox(this)),
      Button1(new ui::TButton(this)), Label2(new ui::TLabel(this)), Label3(new ui::TLabel(this)) {
    SetPixelsPerInch(form1::PixelsPerInch);
    SetCaption(form1::Caption);
    SetBorderStyle(form1::BorderStyle);
    SetFormStyle(form1::FormStyle);
    SetColor(form1::Color);
    SetFont(form1::Font);
    SetPosition(form1::Left, form1::Top);
    SetClientSize(form1::ClientWidth, form1::ClientHeight);

    Timer1->SetEnabled(false);
    Timer1->SetInterval(form1::Timer1Interval);
    Timer1->OnTimer = [this](ui::TObject* Sender) { Timer1Timer(Sender); };

    RadioGroup1->SetParent(this);
    Place(RadioGroup1, form1::RadioGroup1);
    RadioGroup1->SetCaption(form1::RadioGroup1Caption);
    RadioGroup1->SetColumns(form1::RadioGroup1Columns);
    for (const char* item : form1::RadioGroup1Items) {
        RadioGroup1->AddItem(item);
    }
    RadioGroup1->SetItemIndex(form1::RadioGroup1ItemIndex);
    RadioGroup1->SetTabOrder(0);

    Label1->SetParent(this);
    Place(Label1, form1::Label1);
    Label1->SetCaption(form1::Label1Caption);

    ComboBox1->SetParent(this);
    Place(ComboBox1, form1::ComboBox1);
    ComboBox1->SetItemHeight(form1::ComboBox1ItemHeight);
    for (const char* item : form1::ComboBox1Items) {
        ComboBox1->AddItem(item);
    }
    ComboBox1->SetTabOrder(1);
    ComboBox1->OnDropDown = [this](ui::TObject* /*Sender*/) { RefreshPortList(); };

    Button1->SetParent(this);
    Place(Button1, form1::Button1);
    Button1->SetCaption(form1::Button1Caption);
    Button1->SetTabOrder(2);
    Button1->OnClick = [this](ui::TObject* Sender) { Button1Click(Sender); };

    Label2->SetParent(this);
    Place(Label2, form1::Label2);
    Label2->SetCaption(form1::Label2Caption);

    Label3->SetParent(this);
    Place(Label3, form1::Label3);

    OnCreate = [this](ui::TObject* Sender) { FormCreate(Sender); };
}

TForm1::~TForm1() {
    // The system would release the port with the process anyway; a window
    // that goes away earlier must not keep it locked.
    serial::Close(PortHandle);
}

void TForm1::FormCreate(ui::TObject* /*Sender*/) {
    BuildKeyPad();
    RefreshPortList();
    ComboBox1->SetItemIndex(0);
}

void TForm1::BuildKeyPad() {
    const keypad::CaptionFile captions(keypad::FindCaptionFile(ui::Application->ExeName()));
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        ui::TButton* key = new ui::TButton(this);
        KeyButtons[k] = key;
        key->SetParent(this);
        const keypad::KeyPlace place = keypad::KeyPlacement(k);
        key->SetBounds(place.Left, place.Top, keypad::KeyWidth, keypad::KeyHeight);
        key->SetTag(k);
        key->OnClick = [this](ui::TObject* Sender) { KeyButtonClick(Sender); };
        key->SetCaption(keypad::KeyCaption(captions, k));
    }
    // The port list's devices come from the same file, read once with the captions.
    MappedDevices.clear();
    for (const char* item : form1::ComboBox1Items) {
        MappedDevices.push_back(
            keypad::MappedDevice(captions, item, serial::DefaultDeviceName(item)));
    }
}

void TForm1::RefreshPortList() {
    const int selected = ComboBox1->ItemIndex();
    const bool hadSelection = selected >= 0 && selected < static_cast<int>(PortItems.size());
    const serial::PortItem kept =
        hadSelection ? PortItems[static_cast<std::size_t>(selected)] : serial::PortItem{};
    const auto mapping = [this](const std::string& item, const std::string& fallback) {
        for (std::size_t i = 0; i < MappedDevices.size(); ++i) {
            if (item == form1::ComboBox1Items[i]) {
                return MappedDevices[i];
            }
        }
        return fallback;
    };
    PortItems = serial::ListPortItems(mapping);
    int index = -1;
    for (std::size_t i = 0; i < PortItems.size() && hadSelection; ++i) {
        if (PortItems[i].text == kept.text && PortItems[i].device == kept.device) {
            index = static_cast<int>(i);
        }
    }
    if (hadSelection && index < 0) {
        // The selected port went away: it stays, in its place among the others.
        serial::PortItem gone = kept;
        gone.present = false;
        gone.description.clear();
        auto place = PortItems.begin() + static_cast<long>(form1::ComboBox1Items.size());
        while (place != PortItems.end() && serial::NaturalLess(place->text, gone.text)) {
            ++place;
        }
        index = static_cast<int>(place - PortItems.begin());
        PortItems.insert(place, gone);
    }
    ComboBox1->ClearItems();
    for (const serial::PortItem& item : PortItems) {
        ComboBox1->AddItem(item.text, form1::DroppedText(item));
    }
    ComboBox1->SetItemIndex(index);
}

void TForm1::Button1Click(ui::TObject* /*Sender*/) {
    if (PortHandle == nullptr && !Lost) {
        if (OpenPort()) {
            ComboBox1->SetEnabled(false);
            Button1->SetCaption(form1::Button1CaptionWhileOpen);
        }
    } else {
        // Also gives up waiting for a lost port's device.
        serial::Close(PortHandle);
        PortHandle = nullptr;
        Lost = false;
        ShowPortState("");
        ComboBox1->SetEnabled(true);
        Button1->SetCaption(form1::Button1Caption);
    }
}

bool TForm1::OpenPort() {
    const int item = ComboBox1->ItemIndex();
    const bool chosen = item >= 0 && item < static_cast<int>(PortItems.size());
    serial::OpenFailure failure;
    const serial::Handle port =
        chosen ? serial::OpenUnitPort(PortItems[static_cast<std::size_t>(item)].device,
                                      serial::RemoteControlUnit, &failure)
               : nullptr;
    if (port == nullptr) {
        Timer1->SetEnabled(false);
        const std::string whyNot = chosen ? form1::OpenFailureText(failure) : form1::NoPortChosen;
        const std::string heading = form1::ErrorHeading;
        // Not printf: on Windows that links in a whole formatter for one line.
        std::fputs(("comc: " + heading + " " + whyNot + "\n").c_str(), stderr);
        ui::Application->ErrorBox(heading + "\n\n" + whyNot, Caption());
        return false;
    }
    PortHandle = port;
    OpenDevice = serial::KnowDevice(PortItems[static_cast<std::size_t>(item)].device);
    ShowPortState("");
    Timer1->SetEnabled(true);
    return true;
}

void TForm1::ShowPortState(const char* text) {
    if (Label3->Caption() != text) {
        Label3->SetCaption(text);
    }
}

void TForm1::LoseGonePort() {
    serial::PortLoss loss;
    if (!serial::DeviceGone(PortHandle, &loss)) {
        return;
    }
    // Closing at once lets go of our lock, and lets the system give the
    // adapter its old name when it is plugged in again.
    serial::Close(PortHandle);
    PortHandle = nullptr;
    Lost = true;
    ShowPortState(form1::PortLostText);
    std::string line = "comc: " + OpenDevice.device + form1::PortLostLine;
    if (!loss.message.empty()) {
        line += form1::SystemMessageOpen + loss.message + form1::SystemMessageClose;
    }
    std::fputs((line + "\n").c_str(), stderr);
}

void TForm1::ReopenLostPort() {
    if (!serial::DeviceReturned(OpenDevice)) {
        return;
    }
    // A device that is back but not yet ready, or taken by another program
    // first, is tried again at the next tick; no box interrupts the wait.
    const serial::Handle port = serial::OpenUnitPort(OpenDevice.device, serial::RemoteControlUnit);
    if (port == nullptr) {
        return;
    }
    PortHandle = port;
    Lost = false;
    ShowPortState(form1::PortBackText);
    std::fputs(("comc: " + OpenDevice.device + form1::PortBackLine + "\n").c_str(), stderr);
}

void TForm1::KeyButtonClick(ui::TObject* Sender) {
    const int m = RadioGroup1->ItemIndex();
    const int k = static_cast<ui::TComponent*>(Sender)->Tag();
    const std::uint8_t command = serial::CommandByte(m, k);
    std::uint32_t written = 0;
    if (!serial::Write(PortHandle, &command, 1, written, PortOverlapped)) {
        LoseGonePort();
    }
}

void TForm1::Timer1Timer(ui::TObject* /*Sender*/) {
    if (Lost) {
        ReopenLostPort();
        return;
    }
    serial::Status status;
    std::vector<std::uint8_t> arrived;
    // One read a tick: a flood is taken over several ticks, the window answering in between.
    const bool usable = serial::ReadOnce(PortHandle, PortOverlapped, arrived, status);
    // Each byte in turn replaces the reply shown; nothing is painted in
    // between, so only the last one delivered needs the label.
    if (!arrived.empty()) {
        Label1->SetCaption(form1::ReplyText(arrived.back()));
    }
    if (!usable) {
        LoseGonePort();
    }
}
