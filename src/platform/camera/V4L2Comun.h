#pragma once

#include <cerrno>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera/BackendCamara.h"

namespace travia::plataforma::v4l2 {

// An ioctl through libv4l2, retried while a signal interrupts it.
int control(int fd, unsigned long peticion, void* arg);

// The failure an errno of open, format setting or streaming stands for.
FalloCamara falloDesdeErrno(int error);

// Closes through libv4l2.
struct DescriptorV4L2 {
  int fd = -1;
  explicit DescriptorV4L2(int f) : fd(f) {}
  ~DescriptorV4L2();
  DescriptorV4L2(const DescriptorV4L2&) = delete;
  DescriptorV4L2& operator=(const DescriptorV4L2&) = delete;
};

// The node's capture formats, sizes and rates; empty when it is no video
// capture node.
std::vector<DispositivoCamara> listar(const std::filesystem::path& carpeta);

// Opens, sets the format and streams.
std::expected<std::unique_ptr<FlujoCamara>, FalloCamara> abrir(const DispositivoCamara& dispositivo,
                                                               const PeticionCamara& peticion,
                                                               ManejadoresCamara manejadores);

}  // namespace travia::plataforma::v4l2
