/*
 * Exercises the AMF0 writer and reader on literal bytes, then the reader alone on damaged or
 * oversized input, and last the value type's lookup and equality. Most cases are tables run in a
 * loop, with the case name attached to a failure. The two limit tests build inputs far past the
 * caps and check that reading ends at the cap while earlier values survive.
 */
#include "streaming/rtmp/ValorAMF0.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/rtmp/BytesPrueba.h"

namespace travia {
namespace {

using pruebas::concat;

Bytes texto(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(CodificadorAMF0, BytesExactos) {
  // Thirteen pairs make the count 0x0D. Using the same key throughout shows that duplicates are
  // written and read back as separate pairs.
  std::vector<PropiedadAMF0> trece;
  for (int i = 0; i < 13; ++i) trece.push_back({"k", ValorAMF0::nulo()});
  // Past 65535, so the four-byte length form is needed: 70000 is 0x00011170.
  const std::string largo(70000, 'x');
  struct Caso {
    const char* nombre;
    std::vector<ValorAMF0> valores;
    Bytes esperado;
  };
  const Caso casos[] = {
      {"connect, 1 y {app: live}",
       {ValorAMF0::deCadena("connect"), ValorAMF0::deNumero(1), ValorAMF0::deObjeto({{"app", ValorAMF0::deCadena("live")}})},
       concat({{0x02, 0x00, 0x07}, texto("connect"), {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0},
               {0x03, 0x00, 0x03}, texto("app"), {0x02, 0x00, 0x04}, texto("live"), {0x00, 0x00, 0x09}})},
      {"cadena larga con 0x0C", {ValorAMF0::deCadena(largo)},
       concat({{0x0C, 0x00, 0x01, 0x11, 0x70}, texto(largo)})},
      {"arreglo ECMA de 13", {ValorAMF0::deArregloECMA(trece)},
       [&] {
         Bytes b = {0x08, 0, 0, 0, 0x0D};
         // Each pair is a two-byte key length of 1, the key, and the null marker.
         for (int i = 0; i < 13; ++i) b.insert(b.end(), {0x00, 0x01, 'k', 0x05});
         b.insert(b.end(), {0, 0, 9});
         return b;
       }()},
      {"estricto, booleano, nulo, indefinido",
       {ValorAMF0::deArregloEstricto({ValorAMF0::deBooleano(true), ValorAMF0::deBooleano(false)}), ValorAMF0::nulo(),
        ValorAMF0::indefinido()},
       {0x0A, 0, 0, 0, 2, 0x01, 0x01, 0x01, 0x00, 0x05, 0x06}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(CodificadorAMF0::codificar(c.valores), c.esperado);
    // The same table serves the reader, so each expected byte string is tested in both directions.
    EXPECT_EQ(LectorAMF0::decodificarTodo(c.esperado), c.valores) << "reads back what it wrote";
  }
}

TEST(LectorAMF0, DatosTruncadosOExtranos) {
  const auto uno = ValorAMF0::deNumero(1);
  const Bytes numUno = {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  struct Caso {
    const char* nombre;
    Bytes entrada;
    std::vector<ValorAMF0> esperado;
  };
  // In the cases that start with numUno, the value before the damage must survive. The date case
  // puts it afterwards instead, to show that exactly ten bytes are skipped.
  const Caso casos[] = {
      {"cadena más corta que su largo", concat({numUno, {0x02, 0x00, 0x05, 'a', 'b'}}), {uno}},
      {"objeto sin marca de fin", {0x03, 0x00, 0x01, 'a', 0x05},
       {ValorAMF0::deObjeto({{"a", ValorAMF0::nulo()}})}},
      {"arreglo estricto que anuncia 3 y trae 2", {0x0A, 0, 0, 0, 3, 0x05, 0x06},
       {ValorAMF0::deArregloEstricto({ValorAMF0::nulo(), ValorAMF0::indefinido()})}},
      {"cambio a AMF3 termina la lectura", concat({numUno, {0x11, 0x05}}), {uno}},
      {"fecha se lee como 0", concat({{0x0B}, Bytes(10, 0xAB), numUno}), {ValorAMF0::deNumero(0), uno}},
      {"arreglo que anuncia 4 mil millones sin reservar", {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05},
       {ValorAMF0::deArregloEstricto({ValorAMF0::nulo()})}},
      {"UTF-8 inválido se reemplaza", {0x02, 0x00, 0x03, 'a', 0xFF, 'b'}, {ValorAMF0::deCadena("a\xEF\xBF\xBD" "b")}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(LectorAMF0::decodificarTodo(c.entrada), c.esperado);
  }
}

// Deep nesting from a hostile server must neither overflow the stack nor go unbounded.
TEST(LectorAMF0, ProfundidadAcotada) {
  Bytes b;
  // Each five-byte group is a strict array of one element, and that element is the next group, so
  // the input nests 100000 levels.
  for (int i = 0; i < 100000; ++i) b.insert(b.end(), {0x0A, 0, 0, 0, 1});
  const auto v = LectorAMF0::decodificarTodo(b);
  // Hitting the depth limit moves the cursor to the end; otherwise the remaining groups would be
  // read as further top-level values.
  ASSERT_EQ(v.size(), 1u);
  int profundidad = 0;
  const ValorAMF0* p = &v[0];
  // Follows the first element down until an empty array, counting the steps.
  while (!p->elementos().empty()) {
    p = &p->elementos()[0];
    ++profundidad;
  }
  EXPECT_LE(profundidad, LectorAMF0::profundidadMaxima + 1);
}

// A byte can be a whole value: a command of nothing but null markers, or an object of one-byte members,
// reads no more values than the cap, nested ones counted, and stops there.
TEST(LectorAMF0, CantidadDeValoresAcotada) {
  // Three shapes pass the cap of 4096: top-level nulls, members of an object, and elements of an
  // array.
  Bytes nulos(100000, 0x05);
  Bytes objeto = {0x03};
  for (int i = 0; i < 20000; ++i) objeto.insert(objeto.end(), {0x00, 0x01, 'k', 0x05});
  // The announced count is 0x00010000, matching the 65536 elements that follow, so the value limit
  // and not the count stops the read.
  Bytes arreglo = {0x0A, 0x00, 0x01, 0x00, 0x00};
  arreglo.insert(arreglo.end(), 65536, 0x06);
  for (const Bytes* b : {&nulos, &objeto, &arreglo}) {
    const auto v = LectorAMF0::decodificarTodo(*b);
    std::size_t total = 0;
    // Counts each top-level value and its direct children, which is the full total because these
    // inputs nest only one level. The object, for instance, gives 1 + 4095 = 4096.
    for (const auto& x : v) total += 1 + x.propiedades().size() + x.elementos().size();
    EXPECT_LE(total, LectorAMF0::valoresMaximos);
    EXPECT_GE(total, LectorAMF0::valoresMaximos - 1) << "what comes before the cap is still read";
  }
  // Well below the cap, nothing is dropped.
  EXPECT_EQ(LectorAMF0::decodificarTodo(Bytes(10, 0x05)).size(), 10u);
}

TEST(ValorAMF0, BusquedaEIgualdad) {
  const auto obj = ValorAMF0::deObjeto({{"code", ValorAMF0::deCadena("a")}, {"code", ValorAMF0::deCadena("b")}});
  ASSERT_NE(obj["code"], nullptr);
  // Of two equal keys the first is returned.
  EXPECT_EQ(obj["code"]->cadena(), "a");
  EXPECT_EQ(obj["Code"], nullptr);
  // Lookup on a string value gives null even when its text equals the key.
  EXPECT_EQ(ValorAMF0::deCadena("code")["code"], nullptr);
  EXPECT_NE(ValorAMF0::nulo(), ValorAMF0::indefinido());
  EXPECT_NE(ValorAMF0::deObjeto({}), ValorAMF0::deArregloECMA({}));
  // Numbers compare as doubles, so NaN is unequal to NaN; a round-trip comparison of a NaN would
  // fail for the same reason.
  EXPECT_NE(ValorAMF0::deNumero(std::nan("")), ValorAMF0::deNumero(std::nan("")));
}

}  // namespace
}  // namespace travia
