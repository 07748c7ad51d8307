/*
 * Walks a date pattern once from left to right and appends to the result: quoted text and other
 * characters go in as they are, while each run of one letter becomes a field. formatearFecha
 * breaks the instant down to local time and milliseconds once, and campo turns a letter and its
 * run length into text from those values. No state outlives a call.
 */
#include "output/recording/FormatoFecha.h"

#include <fmt/format.h>

#include <array>
#include <ctime>

namespace travia {

namespace {

constexpr std::array<const char*, 12> kMeses{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDias{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};

// Pads with zeros but never cuts: 7 at width 2 is "07", 2024 at width 1 stays "2024".
std::string numero(long valor, std::size_t ancho) { return fmt::format("{:0{}}", valor, ancho); }

// Four letters give the full name, five or more the initial, fewer the first three letters.
std::string nombre(const char* completo, std::size_t n) {
  std::string s(completo);
  if (n == 4) return s;
  if (n >= 5) return s.substr(0, 1);
  return s.substr(0, 3);
}

std::string campo(char letra, std::size_t n, const std::tm& t, long milisegundos) {
  switch (letra) {
    case 'y':
    case 'u':
      // Two letters keep the last two digits, so 2005 gives "05".
      if (n == 2) return numero((t.tm_year + 1900) % 100, 2);
      return numero(t.tm_year + 1900, n);
    case 'M':
    case 'L':
      if (n >= 3) return nombre(kMeses[static_cast<std::size_t>(t.tm_mon)], n);
      return numero(t.tm_mon + 1, n);
    case 'd':
      return numero(t.tm_mday, n);
    case 'D':
      return numero(t.tm_yday + 1, n);
    case 'E':
      return nombre(kDias[static_cast<std::size_t>(t.tm_wday)], n);
    case 'a':
      return t.tm_hour < 12 ? "AM" : "PM";
    case 'H':
      return numero(t.tm_hour, n);
    case 'k':
      return numero(t.tm_hour == 0 ? 24 : t.tm_hour, n);
    case 'h':
      // Hours 0 and 12 both show as 12, and 13 as 1.
      return numero(t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, n);
    case 'K':
      return numero(t.tm_hour % 12, n);
    case 'm':
      return numero(t.tm_min, n);
    case 's':
      return numero(t.tm_sec, n);
    case 'S': {
      // Fractional seconds are truncated to the field's length.
      std::string ms = numero(milisegundos, 3);
      while (ms.size() < n) ms += '0';
      return ms.substr(0, n);
    }
    default:
      return std::string(n, letra);
  }
}

}  // namespace

std::string formatearFecha(std::string_view patron, std::chrono::system_clock::time_point momento) {
  std::time_t segundos = std::chrono::system_clock::to_time_t(momento);
  std::tm t{};
  localtime_r(&segundos, &t);
  auto desde = std::chrono::system_clock::from_time_t(segundos);
  long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(momento - desde).count());
  // to_time_t may round up, which would leave a negative remainder.
  if (ms < 0) ms = 0;

  std::string r;
  std::size_t i = 0;
  while (i < patron.size()) {
    char c = patron[i];
    if (c == '\'') {
      // Checked before opening a literal; otherwise '' would be an empty literal and vanish.
      if (i + 1 < patron.size() && patron[i + 1] == '\'') {
        r += '\'';
        i += 2;
        continue;
      }
      // Quoted literal up to the closing quote; '' inside is one quote.
      ++i;
      // A quote that is never closed takes the rest of the pattern as literal text.
      while (i < patron.size()) {
        if (patron[i] == '\'') {
          if (i + 1 < patron.size() && patron[i + 1] == '\'') {
            r += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        r += patron[i++];
      }
      continue;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      std::size_t n = 1;
      while (i + n < patron.size() && patron[i + n] == c) ++n;
      r += campo(c, n, t, ms);
      i += n;
      continue;
    }
    r += c;
    ++i;
  }
  return r;
}

}  // namespace travia
