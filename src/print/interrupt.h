// Stopping a print job from outside: SIGINT, SIGTERM and SIGHUP, and a time limit on rendering.
//
// A signal handler may do very little, so the work is split. At once, in the handler: the
// renderer's process group is killed (it would otherwise render on at full speed for nobody)
// and the job's partial files are unlinked (a second Ctrl-C or a SIGKILL later must not
// leave them behind). Then the job itself notices the request where it reads its next page
// or sends its next chunk, ends the document and fails; the caller raises the signal again
// once everything is cleaned up, so that the shell sees the usual 130 or 143. Should the job
// not come back within kStopGraceSeconds (a printer that does not answer), the handler's
// alarm raises the signal itself.
#pragma once

#include <filesystem>

namespace kvx::print {

enum class StopReason { None, Signal, Timeout };

constexpr unsigned kStopGraceSeconds = 5;

// Installs the handlers for SIGINT, SIGTERM, SIGHUP (and SIGALRM for the time limit). Idempotent.
void installStopHandlers();
// How long a stopped job may take to end before the signal ends the process anyway
// (kStopGraceSeconds unless set): a job printed through the spooler ends its page and
// tells the printer, which takes longer than dropping a spool file.
void setStopGrace(unsigned seconds);

// Whether the job was asked to stop, and why.
StopReason stopRequested();
// The signal that asked (0 for none or for a time-out).
int stopSignal();

// Limits rendering to `seconds` from now (0: no limit). When it runs out the renderer is
// killed and the job stops with StopReason::Timeout.
void armRenderTimeout(unsigned seconds);
// Rendering is over: the limit no longer applies (sending has its own time-outs).
void disarmRenderTimeout();

// After cleaning up: ends the process by the signal that stopped the job, as if it had never
// been caught. Returns only when no signal stopped it.
void reraiseStopSignal();

// A file removed at once when a stop signal arrives, for as long as the object lives.
class RemoveOnStop {
public:
    explicit RemoveOnStop(const std::filesystem::path& path);
    ~RemoveOnStop();
    RemoveOnStop(const RemoveOnStop&) = delete;
    RemoveOnStop& operator=(const RemoveOnStop&) = delete;

private:
    int slot_ = -1;
};

// A process group killed (SIGKILL) when the job stops, for as long as the object lives.
class KillOnStop {
public:
    explicit KillOnStop(int processGroup);
    ~KillOnStop();
    KillOnStop(const KillOnStop&) = delete;
    KillOnStop& operator=(const KillOnStop&) = delete;

private:
    int slot_ = -1;
};

}  // namespace kvx::print
