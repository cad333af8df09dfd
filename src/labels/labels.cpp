/*
** The label printer: writes the label column of the current ItemCode and
** instance into the LineBuffer by performing the steps of its recipe
** (label_recipes.def). It keeps no state of its own.
*/
#include "labels/labels.h"

#include "items/cursor.h"
#include "labels/label_recipes.h"
#include "output/output.h"
#include "texts/texts.h"

namespace kds {

/* N2, Z2 and N1: each number from a to b, then k blanks. */
static void put_numbers(const LabelStep &step) {
  for (uint16_t v = step.n; v <= step.a; v++) {
    if (step.op == StepOp::UNITS)
      put_char(digit_char((uint8_t)v));
    else
      put_two_digits((uint8_t)v, NO_SEPARATOR, step.op == StepOp::ZERO_NUMBERS ? 1 : 0);
    put_spaces(step.width);
  }
}

static void perform(const LabelStep &step) {
  switch (step.op) {
  case StepOp::TEXT: print_text(step.n); break;
  case StepOp::TEXT_PADDED: print_text_padded(step.n, step.width); break;
  case StepOp::TEXT_PATH:
    if (step.a == NO_ANCHOR)
      print_text_and_path(step.n, step.width);
    else
      print_text_and_path_under(step.n, step.a, step.width);
    break;
  case StepOp::PATH_PADDED:
    if (step.a == NO_ANCHOR)
      print_path_padded(step.n, step.width);
    else
      print_path_padded_under(step.n, step.a, step.width);
    break;
  case StepOp::PATH:
    if (step.a == NO_ANCHOR)
      print_path(step.n);
    else
      print_path_under(step.n, step.a);
    break;
  case StepOp::SPACES: put_spaces(step.width); break;
  case StepOp::CHAR: put_char((uint8_t)step.n); break;
  case StepOp::END_LINE: end_line(); break;
  case StepOp::CRLF:
    put_char(13);
    put_char(10);
    break;
  case StepOp::NUMBERS:
  case StepOp::ZERO_NUMBERS:
  case StepOp::UNITS: put_numbers(step); break;
  }
}

void print_label() {
  uint16_t code = current_item_code();
  if (code > MAX_ITEM_CODE) return;
  const LabelRecipe &recipe = label_table.recipes[code];
  uint16_t first = recipe.first;
  uint8_t count = recipe.first_count;
  switch (recipe.kind) {
  case LabelKind::UNLISTED:
  case LabelKind::NONE: return;
  case LabelKind::ONE: break;
  case LabelKind::GUARDED:
    if (get_feature_flag(recipe.flag) == 0) return;
    break;
  case LabelKind::TWO:
    if (list_cursor.current != 0) {
      first = (uint16_t)(first + recipe.first_count);
      count = recipe.other_count;
    }
    break;
  }
  for (uint8_t k = 0; k < count; k++) perform(label_table.steps[first + k]);
}

} // namespace kds
