// libcurl, loaded the first time a transfer starts. The command line and most
// sessions never make one, and libcurl's own libraries (TLS, SSH, LDAP,
// Kerberos, IDN, …) were most of what every start-up loaded before doing
// anything. The header gives the types and constants; calls go through here.
#pragma once

#include <curl/curl.h>

#include "util/result.h"

namespace plumeo::http {

struct Curl {
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easy_perform)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The library, loaded and initialized once for the process; or why it could not be.
Result<const Curl*> curl();

}  // namespace plumeo::http
