#pragma once
// The route groups of the stand-in, each in its own file. To add a group: write
// Add<Name>Routes(DevService&) in <name>_routes.cpp, declare it here and call it from
// InstallRouteGroups.
namespace devservice {

class DevService;

void AddMeetingRoutes(DevService& service);     // the service's REST server (live codes, meetings, reports)
void AddCloudPlayerRoutes(DevService& service); // the RTC vendor's cloud-player API
void AddStorageRoutes(DevService& service);     // object storage: form upload and expiry
void AddUpdateRoutes(DevService& service);      // the signed update list and its files

void InstallRouteGroups(DevService& service);

} // namespace devservice
