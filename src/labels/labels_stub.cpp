/* Placeholder until the label recipes land; replaced by labels.cpp. */
#include "labels/labels.h"
namespace kds { void print_label() {} }
