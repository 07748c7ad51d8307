#include "sources/content/LecturaTexto.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/draw/DibujoTexto.h"

namespace travia::LecturaTexto {

namespace {

// Every UTF-8 character holds at most 4 bytes, and a UTF-16 one at least 2:
// this many bytes always hold kMaximoCaracteres characters.
constexpr std::size_t kBytesVentana = kMaximoCaracteres * 4;

bool continuacion(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string_view marcaDe(std::string_view bytes) {
  for (std::string_view m : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
    if (bytes.substr(0, m.size()) == m) return bytes.substr(0, m.size());
  return {};
}

// Without a UTF-8 character whose last bytes have not been written yet.
std::string_view sinUtf8Incompleto(std::string_view d) {
  std::size_t i = d.size();
  while (i > 0 && d.size() - i < 3 && continuacion(d[i - 1])) --i;
  if (i == 0) return d;
  const auto c = static_cast<unsigned char>(d[i - 1]);
  const std::size_t largo = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return d.size() - (i - 1) < largo ? d.substr(0, i - 1) : d;
}

// The bytes after a byte-order mark; `cortadaDelante` and `cortadaDetras`
// say whether the file goes on before and after them.
TextoLeido convertir(std::string_view marca, std::string_view d, bool cortadaDelante, bool cortadaDetras,
                     std::optional<int> lineasChat) {
  const bool incompletoAlFinal = cortadaDetras || lineasChat.has_value();
  if (marca.size() == 2) {
    const bool grande = marca == "\xFE\xFF";
    const auto unidad = [&](std::size_t i) {
      const auto a = static_cast<unsigned char>(d[i]), b = static_cast<unsigned char>(d[i + 1]);
      return static_cast<std::uint16_t>(grande ? (a << 8) | b : (b << 8) | a);
    };
    // The second half of a pair whose first half lies before the part read.
    if (cortadaDelante && d.size() >= 2 && (unidad(0) & 0xFC00) == 0xDC00) d.remove_prefix(2);
    if (incompletoAlFinal) {
      if (d.size() % 2 != 0) d.remove_suffix(1);
      if (d.size() >= 2 && (unidad(d.size() - 2) & 0xFC00) == 0xD800) d.remove_suffix(2);
    }
  } else {
    if (cortadaDelante)
      for (int k = 0; k < 3 && !d.empty() && continuacion(d.front()); ++k) d.remove_prefix(1);
    if (incompletoAlFinal) d = sinUtf8Incompleto(d);
  }
  std::string crudo;
  crudo.reserve(marca.size() + d.size());
  crudo.append(marca).append(d);
  const std::string t = plataforma::textoDesdeBytes(crudo);

  TextoLeido r;
  r.recortado = cortadaDetras;
  r.texto.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r') {
      r.texto += '\n';
      if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else {
      r.texto += t[i];
    }
  }
  while (!r.texto.empty() && r.texto.back() == '\n') r.texto.pop_back();
  if (lineasChat) {
    const int n = std::max(*lineasChat, 1);
    std::size_t corte = r.texto.size();
    for (int k = 0; k < n && corte != std::string::npos; ++k)
      corte = corte == 0 ? std::string::npos : r.texto.rfind('\n', corte - 1);
    if (corte != std::string::npos) {
      r.texto.erase(0, corte + 1);
    } else if (cortadaDelante) {
      // The first line kept began before the part that was read.
      r.recortado = true;
    }
  }
  if (recortar(r.texto, lineasChat.has_value())) r.recortado = true;
  return r;
}

}  // namespace

bool recortar(std::string& texto, bool delFinal) {
  const auto caracteres =
      static_cast<std::size_t>(std::count_if(texto.begin(), texto.end(), [](char c) { return !continuacion(c); }));
  if (caracteres <= kMaximoCaracteres) return false;
  // Skips this many characters from the start and cuts there.
  std::size_t saltar = delFinal ? caracteres - kMaximoCaracteres : kMaximoCaracteres;
  std::size_t i = 0;
  for (; i < texto.size(); ++i) {
    if (!continuacion(texto[i]) && saltar-- == 0) break;
  }
  if (delFinal) {
    texto.erase(0, i);
  } else {
    texto.resize(i);
  }
  return true;
}

TextoLeido normalizar(std::string_view bytes, std::optional<int> lineasChat) {
  const auto marca = marcaDe(bytes);
  return convertir(marca, bytes.substr(marca.size()), false, false, lineasChat);
}

std::optional<TextoLeido> leerArchivo(const std::string& ruta, std::optional<int> lineasChat) {
  std::error_code e;
  if (!std::filesystem::is_regular_file(ruta, e)) return std::nullopt;
  std::ifstream archivo(ruta, std::ios::binary);
  if (!archivo) return std::nullopt;
  archivo.seekg(0, std::ios::end);
  const auto fin = archivo.tellg();
  if (fin < 0) return std::nullopt;
  const auto total = static_cast<std::size_t>(fin);
  std::string cabeza(std::min<std::size_t>(total, 3), '\0');
  archivo.seekg(0);
  if (!archivo.read(cabeza.data(), static_cast<std::streamsize>(cabeza.size()))) return std::nullopt;
  const std::string marca(marcaDe(cabeza));

  std::size_t desde = marca.size(), hasta = total;
  if (lineasChat) {
    if (total - desde > kBytesVentana) desde = total - kBytesVentana;
    // UTF-16 units start at even offsets.
    if (marca.size() == 2 && desde % 2 != 0) ++desde;
  } else {
    hasta = std::min(total, desde + kBytesVentana);
  }
  std::string datos(hasta - desde, '\0');
  archivo.seekg(static_cast<std::streamoff>(desde));
  archivo.read(datos.data(), static_cast<std::streamsize>(datos.size()));
  // A file that shrank meanwhile gives what it still holds.
  if (archivo.bad()) return std::nullopt;
  datos.resize(static_cast<std::size_t>(archivo.gcount()));
  return convertir(marca, datos, desde > marca.size(), desde + datos.size() < total, lineasChat);
}

}  // namespace travia::LecturaTexto
