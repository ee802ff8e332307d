// How long the printer's spooler path waits for what, in one place (docs/spooler.md).
#pragma once

#include <chrono>

namespace kvx::spooler_path {

using Millis = std::chrono::milliseconds;

struct Timings {
    Millis connect{5000};        // a TCP printer accepting the connection
    Millis reply{3000};          // one reply to a status query or device command
    Millis send{30000};          // one piece of the job taken by the printer
    Millis statusPoll{1000};     // status queries while the job waits for the printer
    Millis answerPoll{200};      // looks at the operator's answer while a job error waits
    Millis operatorWait{std::chrono::minutes(30)};  // a job error unanswered this long fails the job
    Millis jobEnd{std::chrono::minutes(5)};          // the printer taking the rest of the job
    Millis queueWait{std::chrono::hours(1)};         // a job waiting for the jobs before it
};

}  // namespace kvx::spooler_path
