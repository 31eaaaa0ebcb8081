/*
 * Draws one page cell as two byte writes, character before attribute.
 */
#include "core/workarea.h"

namespace core {

void SetCell(unsigned row, unsigned column, std::uint8_t character, std::uint8_t attribute) {
    SetWorkByte(work::Cell(row, column), character);
    SetWorkByte(work::Attr(row, column), attribute);
}

}  // namespace core
