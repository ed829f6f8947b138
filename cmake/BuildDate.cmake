# The build date, the version text of the commands and of their manual pages:
# "Jun 8 1995" (UTC; the day without a leading zero). string(TIMESTAMP) takes
# the time from SOURCE_DATE_EPOCH when it is set, so that builds are
# reproducible; else it is the date the build was configured.
string(TIMESTAMP hl_build_month "%b" UTC)
string(TIMESTAMP hl_build_day "%d" UTC)
string(TIMESTAMP hl_build_year "%Y" UTC)
string(REGEX REPLACE "^0" "" hl_build_day "${hl_build_day}")
set(HL_BUILD_DATE "${hl_build_month} ${hl_build_day} ${hl_build_year}")
# The same day as the manual pages' .TH line gives it, "1995-06-08", the
# form mandoc and man both read.
string(TIMESTAMP HL_MANUAL_DATE "%Y-%m-%d" UTC)
