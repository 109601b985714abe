/*
 * Turns off mouse delivery for the widget and its children alike.
 */
#include "video/view/PassthroughView.h"

namespace vesk {

PassthroughView::PassthroughView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

} // namespace vesk

#include "moc_PassthroughView.cpp"
