/*
 * Tells which API failures refuse an item for good, and which object types count as communities.
 */
#include "api/SiteApi.h"

namespace quorrel::api {

bool ApiFailure::refusesItem() const {
    return code_ == kAccessDenied || code_ == kUserDeleted || code_ == kProfilePrivate || code_ == kAlbumAccessDenied ||
           code_ == kGroupAccessDenied;
}

bool IsCommunityType(const QString &type) {
    return type == QLatin1String("group") || type == QLatin1String("page") || type == QLatin1String("event");
}

} // namespace quorrel::api
