#include "comc/form1_text.h"

namespace form1 {

namespace {

std::string Cause(const serial::OpenFailure& failure) {
    using serial::OpenFault;
    switch (failure.fault) {
    case OpenFault::Missing:
        return "设备不存在。如果是 USB 串口适配器，可能已被拔出。";
    case OpenFault::NoAccess:
        if (failure.group.empty()) {
            return "没有访问权限。";
        }
        return "没有访问权限。该设备属于 " + failure.group + " 组，执行 sudo usermod -aG " +
               failure.group + " $USER 加入该组，然后重新登录。";
    case OpenFault::InUse: {
        std::string text = "设备正被其他程序占用";
        if (failure.holderPid != 0) {
            const std::string process = "进程 " + std::to_string(failure.holderPid);
            text +=
                "（" +
                (failure.holderProgram.empty() ? process : failure.holderProgram + "，" + process) +
                "）";
        }
        return text + "。";
    }
    case OpenFault::NotSerial:
        return "这不是串口设备。";
    case OpenFault::LineRefused:
        return "设备不接受遥控器所需的线路设置。";
    case OpenFault::LockUnreadable:
        return "锁文件 " + failure.lockFile +
               " 的内容无法识别，不知道是哪个程序占用了端口。如果确实没有程序在使用该端口，可以删除"
               "这个文件。";
    case OpenFault::LinkLoop:
        return "路径中的符号链接过多或形成了循环。";
    case OpenFault::NameTooLong:
        return "设备路径过长。";
    case OpenFault::None:
    case OpenFault::Other:
        break;
    }
    return "打开失败。";
}

} // namespace

std::string OpenFailureText(const serial::OpenFailure& failure) {
    std::string text = "无法打开 " + failure.device + "：" + Cause(failure);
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
