/*
** Label column: writes the label of the current ItemCode and instance.
*/
#ifndef KDS_LABELS_H
#define KDS_LABELS_H

namespace kds {

void print_label();

} // namespace kds

#endif
