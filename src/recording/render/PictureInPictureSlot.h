#pragma once

#include "recording/render/CursorRenderers.h"
#include "recording/values/WebcamPosition.h"

#include <QImage>
#include <QSize>

#include <mutex>
#include <optional>

namespace vesk {

// The newest camera frame together with its picture-in-picture, made where the
// camera's frames arrive. Scaling a camera frame down to its picture is the one
// expensive part of the webcam overlay; done once per camera frame on the
// camera's own stage, the recording's frames only lay the finished picture over
// themselves.
//
// The camera stage cannot know the picture's size (the recorded frame's size,
// scale and corner): it makes the picture for the last target a frame asked
// for. The first frame of a recording, or one after the target changed, makes
// its picture itself.
//
// Threads: publish() on the camera stage; picture() from the frame path; any
// thread otherwise. Frames and pictures are shared, never copied.
class PictureInPictureSlot {
public:
  struct Target {
    QSize frame;
    double scale = 0;
    WebcamPosition position = WebcamPosition::bottomRight;
    bool operator==(const Target &) const = default;
  };

  // A new camera frame; a null image says the camera went away. Its picture is
  // made before the frame is published, outside the lock, so a reader never
  // finds the new frame without its picture.
  void publish(const QImage &camera);
  // Forgets the frame and its picture (a camera session ended); the target
  // stays.
  void clear();

  // The newest camera frame; null when none.
  QImage latestFrame() const;
  // The picture of the newest camera frame for `target`; nothing without a
  // camera frame or when the target gives no picture.
  std::optional<PositionedImage> picture(const Target &target);

private:
  mutable std::mutex m_lock;
  QImage m_camera;
  std::optional<Target> m_wanted;
  std::optional<Target> m_madeFor; // what m_picture was made for, from m_camera
  std::optional<PositionedImage> m_picture;
};

} // namespace vesk
