// The credit text of every generated file, fixed when the core is built.
#ifndef PIXROM_CORE_CREDIT_H_
#define PIXROM_CORE_CREDIT_H_

extern const char pixromcredit[];

#endif  // PIXROM_CORE_CREDIT_H_
