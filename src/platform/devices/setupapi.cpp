// NOT YET BUILT: every call fails with ERROR_CALL_NOT_IMPLEMENTED until the implementation lands.
#include "platform/devices/setupapi.h"

#include "platform/base/last_error.h"

namespace kvx::platform::setupapi {

namespace {
constexpr DWORD kNotBuilt = 120;
bool notBuilt() {
    setLastError(kNotBuilt);
    return false;
}
}  // namespace

struct DeviceInfoSet::State {};

bool getInfClass(std::string_view, std::string*, std::string*) { return notBuilt(); }
DWORD driverInfoDetailSize(const DriverInfoDetail&) { return 0; }
std::unique_ptr<DeviceInfoSet> DeviceInfoSet::getClassDevs(std::string_view, DWORD) {
    setLastError(kNotBuilt);
    return nullptr;
}
DeviceInfoSet::DeviceInfoSet(std::unique_ptr<State> state) : state_(std::move(state)) {}
DeviceInfoSet::~DeviceInfoSet() = default;
bool DeviceInfoSet::enumDeviceInfo(DWORD, DeviceInfoData*) const { return notBuilt(); }
bool DeviceInfoSet::getDeviceRegistryProperty(const DeviceInfoData&, DWORD, std::vector<std::uint8_t>*, DWORD,
                                              DWORD*) const {
    return notBuilt();
}
std::vector<std::string> DeviceInfoSet::hardwareIds(const DeviceInfoData&) const { return {}; }
bool DeviceInfoSet::getDeviceInstallParams(const DeviceInfoData*, DeviceInstallParams*) const { return notBuilt(); }
bool DeviceInfoSet::setDeviceInstallParams(const DeviceInfoData*, const DeviceInstallParams&) { return notBuilt(); }
bool DeviceInfoSet::buildDriverInfoList(const DeviceInfoData*, DWORD) { return notBuilt(); }
bool DeviceInfoSet::enumDriverInfo(const DeviceInfoData*, DWORD, DWORD, DriverInfoData*) const { return notBuilt(); }
bool DeviceInfoSet::getDriverInfoDetail(const DeviceInfoData*, const DriverInfoData&, DriverInfoDetail*, DWORD,
                                        DWORD*) const {
    return notBuilt();
}
bool DeviceInfoSet::destroyDriverInfoList(const DeviceInfoData*, DWORD) { return notBuilt(); }
bool DeviceInfoSet::removeDevice(const DeviceInfoData&) { return notBuilt(); }
bool updateDriverForPlugAndPlayDevices(std::string_view, std::string_view, DWORD, bool*) { return notBuilt(); }

}  // namespace kvx::platform::setupapi
