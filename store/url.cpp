/*
 * Tells a server from a file by the URL's prefix, the known schemes first, then any other scheme
 * refused, and what is left taken as a path.
 */
#include "store/url.hpp"

#include "messages/escape.hpp"

namespace store {

bool Parse(const std::string& url, Where& where, std::string& why) {
  if (url.empty()) {
    why = "an empty results URL names no store";
    return false;
  }
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    if (url.rfind(scheme, 0) != 0) continue;
    std::string rest = url.substr(std::string(scheme).size());
    std::size_t at = rest.find('@'), slash = rest.find('/');
    std::string user = at != std::string::npos && (slash == std::string::npos || at < slash)
                           ? rest.substr(0, at)
                           : "";
    if (user.find(':') != std::string::npos || url.find("password=") != std::string::npos) {
      why =
          "the URL carries a password, which every user of the PC may see; put it in "
          "~/.pgpass or PGPASSWORD instead";
      return false;
    }
    where = {Kind::kPostgresql, url};
    return true;
  }
  if (url.rfind("sqlite:", 0) == 0) {
    where = {Kind::kSqlite, url.substr(7)};
    if (where.target.empty()) {
      why = "sqlite: names no file; give sqlite:PATH";
      return false;
    }
    return true;
  }
  std::size_t colon = url.find("://");
  if (colon != std::string::npos) {
    why = "the store '" + escape::Text(url.substr(0, colon).c_str()) +
          "' is neither sqlite:PATH nor postgresql://";
    return false;
  }
  where = {Kind::kSqlite, url};
  return true;
}

}  // namespace store
