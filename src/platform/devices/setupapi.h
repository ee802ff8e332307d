// SetupAPI over the present USB printer-class devices (usb_print.h): the setup class of an
// INF, device information sets with hardware ids, descriptions and device-node status,
// device-installation parameters, class driver lists read from an INF's models with their
// details, the Plug and Play driver update and the removal of a device.
//
// The device tree is made from each present USB printing device: an interface whose first
// hardware id carries "&MI_nn" ("USB\VID_1A2B&PID_3C4D&REV_0001&MI_00") is one device node
// with that id, below a composite device node whose hardware ids are the same without the
// "&MI_nn" ("USB\VID_1A2B&PID_3C4D&REV_0001", "USB\VID_1A2B&PID_3C4D"), one per vendor,
// product and instance; any other device is one node. Instance ids have the platform's form,
// "USB\VID_1A2B&PID_3C4D&MI_00\SIM.NAME" (LP0 for /dev/usb/lp0).
//
// The INF is read as the platform reads it: [Version] Class / ClassGuid; [Manufacturer]
// "name"=ModelsSection; in each models section "description"=InstallSection,hwid[,hwid...];
// an install section may name DriverFile, DataFile, ConfigFile, HelpFile, DependentFiles
// (comma separated), LanguageMonitor ("name,dll"), looked up in the printer-driver directory
// as the spooler does for a driver whose files are in place. %strkey% tokens are replaced
// from [Strings]; quotes are dropped. Driver records and the printer are made through the
// spooler stand-in; device traces go to the registry (Enum\USB ...\Driver and
// Control\Class\{guid}\NNNN) acting as the system.
//
// Calls return true on success; on failure false with the platform's code as last error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/plug_and_play.h"

namespace kvx::platform::setupapi {

using DWORD = std::uint32_t;

// SetupDiGetClassDevs flags.
inline constexpr DWORD DIGCF_DEFAULT = 0x01;
inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_ALLCLASSES = 0x04;
inline constexpr DWORD DIGCF_PROFILE = 0x08;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

// Device-installation parameters.
inline constexpr DWORD DI_ENUMSINGLEINF = 0x00010000;
inline constexpr DWORD DI_FLAGSEX_ALLOWEXCLUDEDDRVS = 0x00000800;

inline constexpr DWORD SPDIT_CLASSDRIVER = 1;
inline constexpr DWORD SPDIT_COMPATDRIVER = 2;

// Device registry properties.
inline constexpr DWORD SPDRP_DEVICEDESC = 0x00;
inline constexpr DWORD SPDRP_HARDWAREID = 0x01;
inline constexpr DWORD SPDRP_COMPATIBLEIDS = 0x02;
inline constexpr DWORD SPDRP_DRIVER = 0x09;

inline constexpr DWORD INSTALLFLAG_FORCE = 0x1;

// Device-node status (CM_Get_DevNode_Status, plug_and_play.h).
using devices::CM_PROB_FAILED_INSTALL;
using devices::DN_DRIVER_LOADED;
using devices::DN_HAS_PROBLEM;
using devices::DN_STARTED;

// Error codes.
inline constexpr DWORD ERROR_FILE_NOT_FOUND_CODE = 2;
inline constexpr DWORD ERROR_INVALID_PARAMETER_CODE = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER_CODE = 122;
inline constexpr DWORD ERROR_NO_MORE_ITEMS_CODE = 259;
inline constexpr DWORD ERROR_INVALID_CLASS = 0xE0000209;
inline constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;
inline constexpr DWORD ERROR_NO_DRIVER_SELECTED = 0xE0000203;
inline constexpr DWORD ERROR_NO_DEVICE_SELECTED_CODE = 0xE0000211;
inline constexpr DWORD ERROR_NO_SUCH_DRIVER = 0xE0000216;  // nothing in the INF fits the id

// The printer setup class.
inline constexpr std::string_view kPrinterClassGuid = "{4D36E979-E325-11CE-BFC1-08002BE10318}";

// SetupDiGetINFClass: the class GUID and name of the INF's [Version]. ERROR_FILE_NOT_FOUND
// for a missing file; ERROR_INVALID_CLASS when [Version] names neither.
bool getInfClass(std::string_view infPath, std::string* classGuid, std::string* className);

// SP_DEVINFO_DATA.
struct DeviceInfoData {
    std::string classGuid;
    std::uint32_t devInst = 0;  // handle for the configuration manager calls
};

// SP_DEVINSTALL_PARAMS (the members used).
struct DeviceInstallParams {
    DWORD flags = 0;
    DWORD flagsEx = 0;
    std::string driverPath;  // the INF when DI_ENUMSINGLEINF is set
};

// SP_DRVINFO_DATA.
struct DriverInfoData {
    DWORD driverType = SPDIT_CLASSDRIVER;
    std::string description;
    std::string manufacturer;
    std::string provider;
};

// SP_DRVINFO_DETAIL_DATA: the INF section and file, the description and the hardware id
// of the model, then its compatible ids.
struct DriverInfoDetail {
    std::string sectionName;
    std::string infFileName;
    std::string description;
    std::string hardwareId;
    std::vector<std::string> compatibleIds;
};
// The bytes the platform's ANSI detail record of `detail` takes (fixed part, then the ids
// as a list of zero-terminated texts closed by one more zero).
DWORD driverInfoDetailSize(const DriverInfoDetail& detail);

// HDEVINFO. The devices are those present when the set was made.
class DeviceInfoSet {
public:
    // SetupDiGetClassDevs: with DIGCF_ALLCLASSES every present device, else those of
    // `classGuid`; the class is still kept as the set's class for its driver lists.
    // DIGCF_PRESENT is assumed (only present devices are known).
    static std::unique_ptr<DeviceInfoSet> getClassDevs(std::string_view classGuid, DWORD flags);

    // SetupDiEnumDeviceInfo: ERROR_NO_MORE_ITEMS past the last device.
    bool enumDeviceInfo(DWORD index, DeviceInfoData* device) const;
    // SetupDiGetDeviceRegistryProperty: SPDRP_HARDWAREID / SPDRP_COMPATIBLEIDS as the
    // bytes of a list of zero-terminated texts (REG_MULTI_SZ), SPDRP_DEVICEDESC and
    // SPDRP_DRIVER as a zero-terminated text. ERROR_INSUFFICIENT_BUFFER with `required` set
    // when `bufferSize` is too small; ERROR_INVALID_DATA (13) for a property the device lacks.
    bool getDeviceRegistryProperty(const DeviceInfoData& device, DWORD property, std::vector<std::uint8_t>* data,
                                   DWORD bufferSize, DWORD* required = nullptr) const;
    // The same decoded: the hardware ids of a device, most specific first.
    std::vector<std::string> hardwareIds(const DeviceInfoData& device) const;

    // SetupDiGet/SetDeviceInstallParams; `device` nullptr: the set's own parameters.
    bool getDeviceInstallParams(const DeviceInfoData* device, DeviceInstallParams* params) const;
    bool setDeviceInstallParams(const DeviceInfoData* device, const DeviceInstallParams& params);

    // SetupDiBuildDriverInfoList for class drivers: with DI_ENUMSINGLEINF the models of the
    // parameters' INF whose class is the set's class (every model for a set made without a
    // class), else ERROR_NO_DRIVER_SELECTED. ERROR_FILE_NOT_FOUND for a missing INF.
    bool buildDriverInfoList(const DeviceInfoData* device, DWORD driverType);
    bool enumDriverInfo(const DeviceInfoData* device, DWORD driverType, DWORD index, DriverInfoData* driver) const;
    // SetupDiGetDriverInfoDetail: ERROR_INSUFFICIENT_BUFFER when driverInfoDetailSize
    // exceeds `bufferSize` (`required` set, `detail` still filled as far as the fixed part).
    bool getDriverInfoDetail(const DeviceInfoData* device, const DriverInfoData& driver, DriverInfoDetail* detail,
                             DWORD bufferSize, DWORD* required = nullptr) const;
    bool destroyDriverInfoList(const DeviceInfoData* device, DWORD driverType);

    // SetupDiRemoveDevice: the device node's registry traces (Enum key with its Driver's
    // Control\Class key) go, and the node is gone from the configuration manager until the
    // next rescan or arrival finds it again.
    bool removeDevice(const DeviceInfoData& device);

    ~DeviceInfoSet();
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

    struct State;

private:
    explicit DeviceInfoSet(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// UpdateDriverForPlugAndPlayDevices (no window): for every present device one of whose
// hardware ids equals `hardwareId` (without regard to case), installs the INF model of that
// id: the printer driver record (and its language monitor) through the spooler when it is
// not installed yet, the device's "Driver" value and its Control\Class key, and a printer
// named after the model on the USB port Plug and Play gave the device (the port added to
// the spooler when missing). ERROR_FILE_NOT_FOUND for a missing INF, ERROR_NO_SUCH_DEVINST
// when no present device has the id, ERROR_NO_SUCH_DRIVER when the INF has no model for it,
// a spooler error when the driver or the printer cannot be added. Without INSTALLFLAG_FORCE
// a device whose driver is installed already is left alone.
bool updateDriverForPlugAndPlayDevices(std::string_view hardwareId, std::string_view infPath, DWORD flags,
                                       bool* rebootRequired);

}  // namespace kvx::platform::setupapi
