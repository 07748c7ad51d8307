/*
 * Takes one file through creation, writing, positioned access, truncation and closing, then checks
 * which errno the failures give. The steps build on each other: the later sizes and bytes depend
 * on the earlier writes.
 */
#include "platform/files/Descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "testing/RecursosPrueba.h"

namespace travia::plataforma {
namespace {

TEST(Descriptor, EscribeYLeeEnPosicionesYInformaDelArchivo) {
  pruebas::CarpetaTemporal carpeta("travia-descriptor");
  const auto ruta = carpeta.ruta() / "a.bin";
  auto d = Descriptor::abrir(ruta, O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(d) << d.error();
  const std::string grande(3 << 20, 'x');  // more than one write may take
  ASSERT_EQ(escribirTodo(d->fd(), grande.data(), grande.size()), 0);
  // Overwrites bytes 10 to 12 inside the run of x's, so five bytes read from 9 are "xabcx" and the
  // size stays the same.
  ASSERT_EQ(escribirTodoEn(d->fd(), "abc", 3, 10), 0);
  char leido[8] = {};
  EXPECT_EQ(leerEn(d->fd(), leido, 5, 9), 5);
  EXPECT_EQ(std::string(leido, 5), "xabcx");
  EXPECT_EQ(leerEn(d->fd(), leido, 8, static_cast<std::int64_t>(grande.size()) - 2), 2) << "short only at the end";
  auto e = d->estado();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->regular);
  EXPECT_EQ(e->tamano, static_cast<std::int64_t>(grande.size()));
  ASSERT_EQ(d->truncar(4), 0);
  EXPECT_EQ(d->estado()->tamano, 4);
  EXPECT_EQ(d->cerrar(), 0);
  EXPECT_FALSE(*d);

  // The file still exists, so O_EXCL must refuse it.
  EXPECT_EQ(Descriptor::abrir(ruta, O_WRONLY | O_CREAT | O_EXCL).error(), EEXIST);
  EXPECT_EQ(Descriptor::abrir(carpeta.ruta() / "no" / "hay", O_RDONLY).error(), ENOENT);
  // A folder can be opened for reading; only the read itself fails.
  auto c = Descriptor::abrir(carpeta.ruta(), O_RDONLY);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->estado()->regular);
  char b[4];
  EXPECT_EQ(leerAlgo(c->fd(), b, sizeof b), -1) << "a folder cannot be read";
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
}  // namespace travia::plataforma
