#include "api/SiteApi.h"

namespace quorrel::api {

bool ApiFailure::refusesItem() const {
    return code_ == kAccessDenied || code_ == kUserDeleted || code_ == kProfilePrivate || code_ == kAlbumAccessDenied ||
           code_ == kGroupAccessDenied;
}

} // namespace quorrel::api
