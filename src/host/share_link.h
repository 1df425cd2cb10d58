// Links that carry a game: the browser page's address with the replay text
// in its fragment, "#r=" and the text compressed with raw deflate, in
// base64url without padding. The page decodes them with
// DecompressionStream('deflate-raw'); the fragment never reaches a server.
// Called by the program entry for kova --link FILE [--page URL].
//
// - The file is read and checked by the replay parser (its bounded reading
//   and its messages): a link is only made of a replay that plays.
// - The text goes into the link as it is, comments and all.
// - The page refuses links over MaxLinkLength before decoding them.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct Options;

constexpr size_t MaxLinkLength = 64u << 10;  // characters of the fragment

// Raw deflate (no zlib or gzip header) of `data`.
std::string deflateRaw(std::string_view data);
// base64url (RFC 4648 section 5) without '=' padding.
std::string base64Url(std::string_view data);
// `page` + "#r=" + the encoded replay text.
std::string shareLink(std::string_view replayText, std::string_view page);
// kova --link: prints the link, or the replay's problem; the exit code.
int runLink(const Options& options, std::FILE* out, std::FILE* err);
