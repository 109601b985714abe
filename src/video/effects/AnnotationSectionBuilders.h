#pragma once

namespace vesk {

// Gives the panel its Annotations section and the content of its style section (the
// style editors of the annotation tools). The application calls it once at start.
void installAnnotationSectionBuilders();

} // namespace vesk
