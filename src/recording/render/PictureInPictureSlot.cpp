/*
 * Keeps the newest camera frame and its scaled picture under one mutex, while the scaling itself
 * runs unlocked. A request that misses leaves its target in m_wanted, and later publish calls
 * render for that target in advance.
 */
#include "recording/render/PictureInPictureSlot.h"

#include "recording/render/PictureInPicture.h"

namespace vesk {

void PictureInPictureSlot::publish(const QImage &camera) {
  std::optional<Target> wanted;
  {
    std::lock_guard lock(m_lock);
    wanted = m_wanted;
  }
  std::optional<PositionedImage> picture;
  if (wanted && !camera.isNull())
    picture = renderPictureInPicture(wanted->frame, camera, wanted->scale,
                                     wanted->position);
  std::lock_guard lock(m_lock);
  m_camera = camera;
  // Before any target was asked for, this and the picture stay empty, so the first request misses
  // and renders.
  m_madeFor = camera.isNull() ? std::nullopt : wanted;
  m_picture = std::move(picture);
}

void PictureInPictureSlot::clear() {
  std::lock_guard lock(m_lock);
  m_camera = QImage();
  m_madeFor.reset();
  m_picture.reset();
}

QImage PictureInPictureSlot::latestFrame() const {
  std::lock_guard lock(m_lock);
  return m_camera;
}

std::optional<PositionedImage>
PictureInPictureSlot::picture(const Target &target) {
  QImage camera;
  {
    std::lock_guard lock(m_lock);
    if (m_camera.isNull())
      return std::nullopt;
    // A match returns the stored result even when that is nothing, so a target that gives no
    // picture is not rendered again.
    if (m_madeFor == target)
      return m_picture;
    m_wanted = target;
    camera = m_camera;
  }
  std::optional<PositionedImage> picture = renderPictureInPicture(
      target.frame, camera, target.scale, target.position);
  std::lock_guard lock(m_lock);
  // Kept only while it still belongs to the newest frame: the camera stage may
  // have published another one meanwhile.
  if (m_camera.cacheKey() == camera.cacheKey()) {
    m_madeFor = target;
    m_picture = picture;
  }
  return picture;
}

} // namespace vesk
