/*
 * Builds the web-search POST request without sending it: the caller's values go into a JSON body,
 * the key into a header marked sensitive, and the timeout is fixed.
 */
#include "platform/serper.h"

namespace platform::serper {

http::Request search_request(const std::string& key, const std::string& query,
                             const std::string& gl, const std::string& hl, int num) {
  http::Request rq;
  rq.method = "POST";
  rq.url = http::rebase("https://google.serper.dev/search", "serper");
  rq.sensitive_header("X-API-KEY", key);
  rq.json({{"gl", gl}, {"hl", hl}, {"num", num}, {"q", query}});
  rq.timeout = kTimeout;
  rq.reach = http::Reach::service;
  return rq;
}

}  // namespace platform::serper
