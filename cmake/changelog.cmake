# The release's version and date, from the top entry of debian/changelog, which is
# part of every source tree: its date is the time of every release file and the manual page's
# date, so that a rebuild needs no Git, unless a configure of the tree was given
# SOURCE_DATE_EPOCH (cmake/environment.cmake). Sets ABSVAL_RELEASE_EPOCH (seconds since 1970,
# UTC) and ABSVAL_RELEASE_DATE (YYYY-MM-DD, its day in UTC, whichever gave it). Read as UTF-8:
# a maintainer's name may be in any script.
set(changelog "${PROJECT_SOURCE_DIR}/debian/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
file(STRINGS "${changelog}" top_version LIMIT_COUNT 1 REGEX "^absval \\(" ENCODING UTF-8)
file(STRINGS "${changelog}" top_date LIMIT_COUNT 1 REGEX "^ -- " ENCODING UTF-8)
if(NOT top_version MATCHES "^absval \\(([^)]*)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The top entry of ${changelog} is for '${CMAKE_MATCH_1}', but project() says "
                      "${PROJECT_VERSION}: a release adds an entry for its version, dated the day it is made.")
endif()
# The date as RFC 5322 writes it: " -- NAME <MAIL>  Sun, 20 Dec 2026 00:00:00 +0000".
set(form "' -- NAME <MAIL>  Sun, 20 Dec 2026 00:00:00 +0000'")
if(NOT top_date MATCHES
   "  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "The top entry of ${changelog} has no date line of the form ${form}: '${top_date}'")
endif()
string(SUBSTRING "${CMAKE_MATCH_0}" 2 3 weekday) # after the two blanks
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(zone_sign ${CMAKE_MATCH_7})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1")
math(EXPR by4 "${year} % 4")
math(EXPR by100 "${year} % 100")
math(EXPR by400 "${year} % 400")
if(month EQUAL 2 AND by4 EQUAL 0 AND (NOT by100 EQUAL 0 OR by400 EQUAL 0))
  set(days_in_month 29)
elseif(month EQUAL 2)
  set(days_in_month 28)
else() # 31 days in the odd months up to July and the even ones from August
  math(EXPR days_in_month "30 + (${month} + ${month} / 8) % 2")
endif()
if(month EQUAL 0 OR day LESS 1 OR day GREATER days_in_month OR year LESS 1970 OR CMAKE_MATCH_4 GREATER 23
   OR CMAKE_MATCH_5 GREATER 59 OR CMAKE_MATCH_6 GREATER 59 OR CMAKE_MATCH_8 GREATER 14 OR CMAKE_MATCH_9 GREATER 59)
  message(FATAL_ERROR "The top entry of ${changelog} has a date that does not exist: '${top_date}' "
                      "(the form: ${form}, a year from 1970)")
endif()
math(EXPR zone "(${CMAKE_MATCH_8} * 60 + ${CMAKE_MATCH_9}) * 60")
math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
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
math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
math(EXPR weekday_index "(${days} + 4) % 7") # 1970-01-01 was a Thursday
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET weekdays ${weekday_index} true_weekday)
if(NOT weekday STREQUAL true_weekday)
  message(FATAL_ERROR "The top entry of ${changelog} is dated '${top_date}', but that day is a ${true_weekday}")
endif()

if(NOT "${ABSVAL_SOURCE_DATE_EPOCH}" STREQUAL "")
  # The release time a configure was given, as reproducible builds set it; kept with the tree
  # (cmake/environment.cmake).
  if(NOT ABSVAL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${ABSVAL_SOURCE_DATE_EPOCH}', not a count of seconds since 1970")
  endif()
  set(ABSVAL_RELEASE_EPOCH ${ABSVAL_SOURCE_DATE_EPOCH})
else()
  math(EXPR ABSVAL_RELEASE_EPOCH "${days} * 86400 + ${clock} - (${zone_sign}${zone})")
endif()
# Its day in UTC, as SOURCE_DATE_EPOCH set to it gives, not the changelog's day in its zone.
set(caller_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ABSVAL_RELEASE_EPOCH})
string(TIMESTAMP ABSVAL_RELEASE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${caller_epoch}")
