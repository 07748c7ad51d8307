#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace travia {

// Formats a local date and time with a Unicode date pattern ("yyyy-MM-dd
// HH-mm-ss 'vertical'") as the POSIX English locale does: letters are fields,
// text between single quotes is literal, '' is a quote. Month and weekday names
// are English. Letters without a meaning here are copied as they are.
// Thread: any thread.
std::string formatearFecha(std::string_view patron, std::chrono::system_clock::time_point momento);

}  // namespace travia
