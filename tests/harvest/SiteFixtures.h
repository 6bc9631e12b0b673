#pragma once

// Album and topic pages of the fake site, written in the engine's HTML form (UTF-8) and served
// in either form.

#include "HarvestRig.h"

#include <set>
#include <string>
#include <vector>

namespace quorrel::test {

enum class ItemKind { Album, Topic };
const char *KindName(ItemKind kind);

struct FakePost {
    std::string id;     // «2_10»: element "post-2_10"
    std::string avatar; // address of the author's picture
    std::string link;   // path of the author's link, «id10»
    std::string name, date, text;
};

struct FakeComment {
    std::string id;    // «1_500»: element "pv_comment-1_500"
    std::string photo; // photo link and image (DirectPhoto, StyledPhoto) or ""
    std::string avatar, link, name, date, text;
};

// A photo link with the image straight after it, and one whose image tag carries another
// attribute first.
std::string DirectPhoto(const std::string &photoId, const std::string &src);
std::string StyledPhoto(const std::string &photoId, const std::string &src);

std::string PostHtml(const FakePost &post); // UTF-8, engine form
std::string CommentHtml(const FakeComment &comment);

struct ServeOptions {
    bool container = true;         // the page holds "bt_rows" / "photos_container"
    std::set<std::string> missing; // listed ids without their element
    // Markup the harvest does not know: so many entries without an identifier at the head of
    // the list, and listed ids whose element holds other tags for the date, text and author.
    int unknownEntries = 0;
    std::set<std::string> unknownFields;
};

// The topic page at SiteBase() + item; titleLink is the inner text of the "bt_title" link, or
// no such link when empty.
void ServeTopic(HarvestRig &rig, HtmlForm form, const std::string &item, const std::string &titleLink,
                const std::vector<FakePost> &posts, const ServeOptions &options = {});
// The album page (pageTitle is the whole <title>, none when empty) and its comments page.
void ServeAlbum(HarvestRig &rig, HtmlForm form, const std::string &item, const std::string &pageTitle,
                const std::vector<FakeComment> &comments, const ServeOptions &options = {});

// An item of the kind with n plain entries; entry i (from 1) has id «1_<i>», author number i,
// link «id<i>», name «Автор <i>» and text «Текст <i>».
std::string PlainItem(ItemKind kind);
std::string PlainId(int i);
void ServePlain(HarvestRig &rig, ItemKind kind, int n, const ServeOptions &options = {});
// The element name of entry i.
std::string PlainElement(ItemKind kind, int i);

// HarvestListedItem of the kind.
HarvestResult HarvestListed(HarvestRig &rig, ItemKind kind, const std::string &item);

// Field n (from 1) of every data line of a file text, quotes removed.
std::vector<std::string> Column(const std::string &fileText, int n);

} // namespace quorrel::test
