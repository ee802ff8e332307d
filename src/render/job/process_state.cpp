/*
 * Keeps the process's single state object, built on first use.
 */
#include "render/job/process_state.h"

namespace kvx::render {

ProcessState& processState() {
    static ProcessState state;
    return state;
}

}  // namespace kvx::render
