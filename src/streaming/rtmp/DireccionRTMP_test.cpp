/*
 * Pins down how addresses and keys are split, through two tables of inputs. The first compares
 * whole results, and the second checks the reason given for each refusal. The second also holds
 * both entry points to the same verdict, so neither can accept an address the other refuses.
 */
#include "streaming/rtmp/DireccionRTMP.h"

#include <gtest/gtest.h>

namespace travia {
namespace {

// Covers default and explicit ports, trimming of blanks, colons in hosts, and where the key comes
// from.
TEST(DireccionRTMP, Interpretar) {
  struct Caso {
    const char* servidor;
    const char* clave;
    // Empty when the address must be refused.
    std::optional<DireccionRTMP> esperado;
  };
  // Two neighbouring rows show the last-colon rule: "::1:1936" is host "::1" with port 1936, but
  // "::1" alone is host ":" with port 1. The bracketed rows keep "::1" whole, and there a port
  // that does not parse leaves the default 1935 and stays out of tcUrl. The rows with an empty key
  // show it taken from the path only when there are two segments or more and no query.
  const Caso casos[] = {
      {"rtmp://a.example/live", "k", DireccionRTMP{false, "a.example", 1935, "live", "rtmp://a.example/live", "k"}},
      {"RTMPS://a.example/app", "k", DireccionRTMP{true, "a.example", 443, "app", "rtmps://a.example/app", "k"}},
      {"rtmps://a.example:443/app", "k", DireccionRTMP{true, "a.example", 443, "app", "rtmps://a.example:443/app", "k"}},
      {" \n rtmp://h:19350/live///\r\n", "  k \n", DireccionRTMP{false, "h", 19350, "live", "rtmp://h:19350/live", "k"}},
      // Pasted text can carry Unicode blanks: no-break space, line and paragraph separators, ideographic space.
      {"\u00A0rtmp://h/live\u2028", "\u3000k\u00A0\u2029", DireccionRTMP{false, "h", 1935, "live", "rtmp://h/live", "k"}},
      {"rtmp://h/live\u0085", "\u202Fk\u00E9\u2009", DireccionRTMP{false, "h", 1935, "live", "rtmp://h/live", "k\u00E9"}},
      {"rtmp://h/live", "\u00A0\u2028", DireccionRTMP{false, "h", 1935, "live", "rtmp://h/live", ""}},
      {"rtmp://h", "k", std::nullopt},
      {"rtmp://h/", "k", std::nullopt},
      {"rtmp://h///", "k", std::nullopt},
      {"http://h/live", "k", std::nullopt},
      {"://h/live", "k", std::nullopt},
      {"h/live", "k", std::nullopt},
      {"rtmp:///live", "k", std::nullopt},
      {"rtmp://h:/live", "k", std::nullopt},
      {"rtmp://h:x1/live", "k", std::nullopt},
      {"rtmp://h:65536/live", "k", std::nullopt},
      {"rtmp://h:+80/live", "k", std::nullopt},
      {"rtmp://::1:1936/live", "k", DireccionRTMP{false, "::1", 1936, "live", "rtmp://[::1]:1936/live", "k"}},
      {"rtmp://::1/live", "k", DireccionRTMP{false, ":", 1, "live", "rtmp://[:]:1/live", "k"}},
      {"rtmp://[::1]:1936/live", "k", DireccionRTMP{false, "::1", 1936, "live", "rtmp://[::1]:1936/live", "k"}},
      {"rtmp://[::1]:99999/live", "k", DireccionRTMP{false, "::1", 1935, "live", "rtmp://[::1]/live", "k"}},
      {"rtmp://[::1]x/live", "k", DireccionRTMP{false, "::1", 1935, "live", "rtmp://[::1]/live", "k"}},
      {"rtmp://h/live/app2/clave", "", DireccionRTMP{false, "h", 1935, "live/app2", "rtmp://h/live/app2", "clave"}},
      {"rtmp://h/live", "", DireccionRTMP{false, "h", 1935, "live", "rtmp://h/live", ""}},
      {"rtmp://h/live/x?a=b", "", DireccionRTMP{false, "h", 1935, "live/x?a=b", "rtmp://h/live/x?a=b", ""}},
      {"rtmp://h/live/x?a=b", "k", DireccionRTMP{false, "h", 1935, "live/x?a=b", "rtmp://h/live/x?a=b", "k"}},
      {"rtmp://h/live/x/y", "k", DireccionRTMP{false, "h", 1935, "live/x/y", "rtmp://h/live/x/y", "k"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.servidor) + " | " + c.clave);
    // Compares every field through the defaulted operator==, so a wrong tcUrl fails even when host
    // and port are right.
    EXPECT_EQ(DireccionRTMP::interpretar(c.servidor, c.clave), c.esperado);
  }
}

// Catches an unusable address reported without saying what is wrong with it.
TEST(DireccionRTMP, RevisarDiceQueFalta) {
  using E = ErrorDireccionRTMP;
  struct Caso {
    const char* servidor;
    // Empty means the address is usable.
    std::optional<E> error;
  };
  const Caso casos[] = {
      {"rtmp://127.0.0.1/live", std::nullopt},
      {"rtmps://a.example:443/app", std::nullopt},
      {"", E::vacia},
      {" \n ", E::vacia},
      {"127.0.0.1/live", E::esquema},
      {"http://h/live", E::esquema},
      {"://h/live", E::esquema},
      {"rtmp:///live", E::host},
      {"rtmp://:1935/live", E::host},
      {"rtmp://h:x1/live", E::puerto},
      {"rtmp://h:65536/live", E::puerto},
      {"rtmp://h", E::ruta},
      {"rtmp://h///", E::ruta},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.servidor);
    const auto d = DireccionRTMP::revisar(c.servidor, "k");
    EXPECT_EQ(d.has_value(), !c.error.has_value());
    // Reading error() from a result that holds a value is undefined, so the reasons are compared
    // only when both sides have one. A mismatch between them has already failed above.
    if (!d && c.error) {
      EXPECT_EQ(d.error(), *c.error);
    }
    // Passes on success and refusal alike, as long as both functions agree.
    EXPECT_EQ(DireccionRTMP::interpretar(c.servidor, "k").has_value(), d.has_value());
  }
}

}  // namespace
}  // namespace travia
