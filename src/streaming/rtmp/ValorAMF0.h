#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "streaming/rtmp/MensajeRTMP.h"

namespace travia {

struct PropiedadAMF0;

// One AMF0 value of the subset RTMP commands use.
// Thread: plain value.
class ValorAMF0 {
 public:
  enum class Tipo { numero, booleano, cadena, objeto, arregloECMA, arregloEstricto, nulo, indefinido };

  ValorAMF0() = default;  // nulo

  static ValorAMF0 deNumero(double v);
  static ValorAMF0 deBooleano(bool v);
  static ValorAMF0 deCadena(std::string v);
  static ValorAMF0 deObjeto(std::vector<PropiedadAMF0> v);
  static ValorAMF0 deArregloECMA(std::vector<PropiedadAMF0> v);
  static ValorAMF0 deArregloEstricto(std::vector<ValorAMF0> v);
  static ValorAMF0 nulo();
  static ValorAMF0 indefinido();

  Tipo tipo() const { return tipo_; }
  std::optional<double> numero() const;
  std::optional<std::string> cadena() const;
  bool booleano() const { return booleano_; }
  const std::vector<PropiedadAMF0>& propiedades() const { return propiedades_; }
  const std::vector<ValorAMF0>& elementos() const { return elementos_; }

  // First pair with exactly this key, for objects and ECMA arrays only.
  const ValorAMF0* operator[](std::string_view clave) const;

  bool operator==(const ValorAMF0& otro) const;

 private:
  Tipo tipo_ = Tipo::nulo;
  double numero_ = 0;
  bool booleano_ = false;
  std::string cadena_;
  std::vector<PropiedadAMF0> propiedades_;
  std::vector<ValorAMF0> elementos_;
};

struct PropiedadAMF0 {
  std::string clave;
  ValorAMF0 valor;
  bool operator==(const PropiedadAMF0&) const = default;
};

// Writes standard AMF0. Thread: any.
namespace CodificadorAMF0 {
Bytes codificar(const std::vector<ValorAMF0>& valores);
void escribir(const ValorAMF0& valor, Bytes& en);
}  // namespace CodificadorAMF0

// Forgiving reader: stops quietly at anything it does not understand or at
// truncated data. What a hostile server can make it do is bounded: nesting
// depth and the number of values are capped (a byte can be a whole value, and
// each costs far more than a byte), and no announced count decides an
// allocation.
// Thread: plain value.
struct LectorAMF0 {
  static constexpr int profundidadMaxima = 32;
  // Nested ones included; a command holds a few dozen.
  static constexpr std::size_t valoresMaximos = 4096;

  Bytes b;
  std::size_t i = 0;

  explicit LectorAMF0(Bytes datos) : b(std::move(datos)) {}

  static std::vector<ValorAMF0> decodificarTodo(const Bytes& datos);
  std::optional<ValorAMF0> leer();

 private:
  std::optional<ValorAMF0> leerValor(int profundidad);
  std::vector<PropiedadAMF0> leerPropiedades(int profundidad);
  bool quedan(std::size_t n) const { return b.size() - i >= n; }
  std::string leerUtf8(std::size_t n);
  std::size_t leidos_ = 0;
};

// Decodes UTF-8, replacing each invalid sequence by U+FFFD.
std::string utf8ConReemplazo(const std::uint8_t* p, std::size_t n);

}  // namespace travia
