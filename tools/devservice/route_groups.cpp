/*
 * Installs all four route groups on one service: meetings, cloud player, storage, then updates.
 */
#include "tools/devservice/route_groups.h"

namespace devservice {

void InstallRouteGroups(DevService& service)
{
    AddMeetingRoutes(service);
    AddCloudPlayerRoutes(service);
    AddStorageRoutes(service);
    AddUpdateRoutes(service);
}

} // namespace devservice
