// What each printer or host status code means to the monitor: its class (whether the
// window pops up and which picture it shows), the notice switch that can hide it, the
// buttons of the monitor window, and the message key of its texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "monitor/reply.h"

namespace kvx::monitor {

enum class StatusClass : std::uint8_t { None, Warning, Error };

// The [DRVDRV] switch that lets the user hide a status; None when it cannot be hidden.
enum class NoticeSwitch : std::uint8_t { None, WarnErr, TonerLow, OtherLow, CommErr, ConfErr };

// Buttons of the monitor window, as bits.
enum StatusButton : std::uint8_t {
    kButtonContinue1424 = 1,  // "继续打印", accelerator t
    kButtonContinue1425 = 2,  // "继续打印", accelerator R
    kButtonCancel1426 = 4,    // "取消打印&l"
    kButtonClose1427 = 8,     // "关闭&C"
};

struct StatusRow {
    int code;
    StatusClass statusClass;
    NoticeSwitch notice;
    std::uint8_t buttons;
    std::string_view messageKey;
};

inline constexpr std::size_t kStatusRowCount = 107;
// The row every unknown code is shown with.
inline constexpr std::size_t kUnknownStatusRow = 48;

std::span<const StatusRow, kStatusRowCount> statusTable();

// The first row of `code`, or the unknown-code row.
std::size_t statusRowIndex(int code);
const StatusRow& statusRow(int code);

// Codes that mean the printer is gone or broken beyond talking to.
bool isHardErrorCode(int code);

// A record with code 20 or 21: the printer took the command.
bool isAccepted(const ReplyList& reply);
// A code 1, 3, 4, 5 or 19 before the first code 1001, scanning in order.
bool isPrinterFree(const ReplyList& reply);
// Some record carries a hard-error code.
bool hasHardError(const ReplyList& reply);

}  // namespace kvx::monitor
