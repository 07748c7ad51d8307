# The mixing path is loops over 480-sample quanta whose counts are not
# compile-time constants; -O2's very cheap vectoriser model leaves them
# scalar, the dynamic one vectorises them with a scalar tail.
target_compile_options(${TRAVIA_OBJETIVO} PRIVATE -fvect-cost-model=dynamic)
