// The main window of the remote-control panel.
#pragma once

#include "keypad/keypad.h"
#include "serial/device_return.h"
#include "serial/port.h"
#include "serial/unit_port.h"
#include "ui/button.h"
#include "ui/combobox.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/radiogroup.h"
#include "ui/timer.h"

#include <array>
#include <string>
#include <vector>

class TForm1 : public ui::TForm {
public:
    ui::TTimer* Timer1;
    ui::TRadioGroup* RadioGroup1;
    ui::TLabel* Label1;
    ui::TComboBox* ComboBox1;
    ui::TButton* Button1;
    ui::TLabel* Label2;
    ui::TLabel* Label3;
    serial::Overlapped PortOverlapped{};
    serial::Handle PortHandle = nullptr;

    explicit TForm1(ui::TComponent* Owner);
    ~TForm1() override;

    void FormCreate(ui::TObject* Sender);
    void Button1Click(ui::TObject* Sender);
    void KeyButtonClick(ui::TObject* Sender);
    void Timer1Timer(ui::TObject* Sender);

    // Whether the open port's device went away and the panel waits for it
    // to come back (PortHandle is then null, Button1 still reads "关闭").
    bool PortLost() const { return Lost; }

private:
    bool OpenPort();
    // After a failed call on the port: when its device has gone, lets go of
    // the port and shows it lost.
    void LoseGonePort();
    // While lost: opens the port again once its device is back.
    void ReopenLostPort();
    void ShowPortState(const char* text);
    // The open port's device as it was opened, to know it again.
    serial::KnownDevice OpenDevice;
    bool Lost = false;
    void BuildKeyPad();
    // Reads the system's ports again and refills the port list, keeping the
    // selected item even when its device has gone.
    void RefreshPortList();
    // Devices of "COM1" to "COM8" from the caption file's "PORT" section, read once.
    std::vector<std::string> MappedDevices;
    // What each item of the port list opens, in list order.
    std::vector<serial::PortItem> PortItems;
};

extern TForm1* Form1;
extern std::array<ui::TButton*, keypad::KEY_COUNT> KeyButtons;
