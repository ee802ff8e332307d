// RAD520ER_IP_Set: the network address setup tool for a person, drawn with Qt.
// "--root DIR" picks the machine root.
#include "common/settings.h"
#include "ipset/ipset.h"
#include "platform/fs/machine_root.h"
#include "platform/ui/qt/qt_ui.h"

int main(int argc, char** argv) {
    if (!kvx::platform::selectMachineRootFromArgs(argc, argv)) return 1;
    kvx::platform::ui::Resources resources = kvx::ipset::makeResources();
    kvx::platform::ui::qt::QtOptions options;
    options.programName = "RAD520ER_IP_Set";
    kvx::platform::ui::qt::QtUi ui(resources, options);
    auto opener = kvx::ipset::makeTransportOpener(kvx::ipset::transportConfig(kvx::loadSettings()));
    kvx::ipset::runNetPanel(ui, *opener);
    return 0;
}
