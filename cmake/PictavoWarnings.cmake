# SPDX-License-Identifier: GPL-2.0-or-later
# The warning flags of every target of the project, in one place.
function(pictavo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
endfunction()
