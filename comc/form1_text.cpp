#include "comc/form1_text.h"

#include "serial/failure_words.h"

namespace form1 {

namespace {

constexpr serial::OpenFailureWords Chinese{
    "设备不存在。如果是 USB 串口适配器，可能已被拔出。",
    "没有访问权限。",
    "没有访问权限。该设备属于 {group} 组，执行 sudo usermod -aG {group} $USER "
    "加入该组，然后重新登录。",
    "设备正被其他程序占用（例如作为服务运行的 comcd：先停止它，或换一个端口）。",
    "设备正被其他程序占用（{holder}）。",
    "进程 {pid}",
    "{program}，{process}",
    "这不是串口设备。",
    "设备不接受遥控器所需的线路设置。",
    "锁文件 {lock} 的内容无法识别，不知道是哪个程序占用了端口。如果确实没有程序在使用该端口，"
    "可以删除这个文件。",
    "路径中的符号链接过多或形成了循环。",
    "设备路径过长。",
    "打开失败。",
};

} // namespace

std::string OpenFailureText(const serial::OpenFailure& failure) {
    std::string text =
        "无法打开 " + failure.device + "：" + serial::OpenFailureCause(failure, Chinese);
    if (!failure.message.empty()) {
        text += "（系统信息：" + failure.message + "）";
    }
    return text;
}

std::string DroppedText(const serial::PortItem& item) {
    std::string text = item.text + "  " + item.device;
    if (!item.present) {
        text += "  （不存在）";
    } else if (!item.description.empty()) {
        text += "  " + item.description;
    }
    return text;
}

} // namespace form1
