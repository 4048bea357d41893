# The release's version and date, from the top entry of packaging/debian/changelog, which is
# part of every source tree: its date is the time of every release file (SOURCE_DATE_EPOCH,
# unless the caller sets it) and the manual page's date, so that a rebuild needs no Git. Sets
# ABSVAL_RELEASE_EPOCH (seconds since 1970, UTC) and ABSVAL_RELEASE_DATE (YYYY-MM-DD).
set(changelog "${PROJECT_SOURCE_DIR}/packaging/debian/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
file(STRINGS "${changelog}" top_version LIMIT_COUNT 1 REGEX "^absval \\(")
file(STRINGS "${changelog}" top_date LIMIT_COUNT 1 REGEX "^ -- ")
if(NOT top_version MATCHES "^absval \\(([^)]*)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The top entry of ${changelog} is for '${CMAKE_MATCH_1}', but project() says "
                      "${PROJECT_VERSION}: a release adds an entry for its version, dated the day it is made.")
endif()
# The date as RFC 5322 writes it: " -- NAME <MAIL>  Sun, 20 Dec 2026 00:00:00 +0000".
if(NOT top_date MATCHES
   "  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "The top entry of ${changelog} has no date line of the form "
                      "' -- NAME <MAIL>  Sun, 20 Dec 2026 00:00:00 +0000'.")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(zone_sign ${CMAKE_MATCH_7})
math(EXPR zone "(${CMAKE_MATCH_8} * 60 + ${CMAKE_MATCH_9}) * 60")
math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1")
# Days since 1970-01-01 of a date of the proleptic Gregorian calendar, counted in eras of 400
# years that begin on 1 March, so that the leap day ends a year.
if(month LESS_EQUAL 2)
  math(EXPR march_year "${year} - 1")
  math(EXPR march_month "${month} + 9")
else()
  set(march_year ${year})
  math(EXPR march_month "${month} - 3")
endif()
math(EXPR era "${march_year} / 400")
math(EXPR year_of_era "${march_year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${march_month} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR ABSVAL_RELEASE_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400 + ${clock} - (${zone_sign}${zone})")
math(EXPR month_digits "${month} + 100")
math(EXPR day_digits "${day} + 100")
string(SUBSTRING ${month_digits} 1 2 month_digits)
string(SUBSTRING ${day_digits} 1 2 day_digits)
set(ABSVAL_RELEASE_DATE "${year}-${month_digits}-${day_digits}")
