"""The ctypes prototypes of the stand-ins' controls (stand_ins.py) against
the C headers in sim/include/sim: every function the tests call is typed,
and each type has the header's width, signedness and kind (value, pointer,
callback); the records and callback types the tests build are laid out as
the header's."""

import ctypes
import pathlib
import re

import pytest

import stand_ins

ROOT = pathlib.Path(__file__).resolve().parents[2]
HEADERS = sorted((ROOT / "sim" / "include" / "sim").glob("*.h"))
LIBRARY_OF_PREFIX = {"Q52Sim_": "libq52mudll.so", "KetraSim_": "libketraapi.so", "NomixSim_": "libnomix.so"}

# C scalar types of the headers: (size, signed).
SCALARS = {
    "int": (4, True), "int32_t": (4, True), "uint32_t": (4, False), "uint64_t": (8, False), "int64_t": (8, True),
    "size_t": (ctypes.sizeof(ctypes.c_size_t), False), "uint8_t": (1, False), "char": (1, True),
    "VELLOX_RESULT": (4, True), "uint16_t": (2, False),
}
SIGNED = {ctypes.c_byte, ctypes.c_short, ctypes.c_int, ctypes.c_long, ctypes.c_longlong, ctypes.c_ssize_t}
UNSIGNED = {ctypes.c_ubyte, ctypes.c_ushort, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulonglong, ctypes.c_size_t,
            ctypes.c_char}


def _without_comments(text):
    return re.sub(r"/\*.*?\*/", " ", text, flags=re.S)


def header_text():
    return "\n".join(_without_comments(path.read_text()) for path in HEADERS)


def _c_type(declaration):
    """(type, is_array) of one parameter or field declaration, its name dropped:
    'const uint8_t* mac' -> ('uint8_t*', False), 'uint8_t v[4]' -> ('uint8_t', True)."""
    declaration = " ".join(declaration.replace("const ", " ").split())
    array = "[" in declaration
    declaration = re.sub(r"\[.*\]", "", declaration).strip()
    match = re.fullmatch(r"(\w+)\s*(\**)\s*\w*", declaration)
    assert match, declaration
    return match.group(1) + match.group(2), array


def header_functions(text):
    """{name: (return type, [parameter types])} of every SIM_API function."""
    functions = {}
    for result, name, parameters in re.findall(r"SIM_API\s+([\w\s\*]+?)\s*\b(\w+)\s*\(([^)]*)\)\s*;", text):
        result = "".join(result.replace("const ", "").split())
        parameters = parameters.strip()
        types = [] if parameters in ("", "void") else [_c_type(p) for p in parameters.split(",")]
        functions[name] = (result, [t + "*" if array else t for t, array in types])
    return functions


def header_structs(text):
    """{name: [(field, type, is_array)]} of every typedef'd struct."""
    structs = {}
    for body, name in re.findall(r"typedef struct \w+\s*\{(.*?)\}\s*(\w+)\s*;", text, flags=re.S):
        fields = []
        for declaration in filter(None, (d.strip() for d in body.split(";"))):
            field = re.search(r"(\w+)\s*(\[.*\])?$", declaration).group(1)
            c_type, array = _c_type(declaration)
            fields.append((field, c_type, array))
        structs[name] = fields
    return structs


def header_callbacks(text):
    """{name: (return type, [parameter types])} of every function-pointer typedef."""
    callbacks = {}
    for result, name, parameters in re.findall(r"typedef\s+(\w+\s*\**)\s*\(\s*\*\s*(\w+)\s*\)\s*\(([^)]*)\)\s*;", text):
        types = [] if parameters.strip() in ("", "void") else [_c_type(p)[0] for p in parameters.split(",")]
        callbacks[name] = ("".join(result.split()), types)
    return callbacks


def type_problem(where, c_type, declared, callbacks=None):
    """What is wrong with `declared` (a ctypes type, or None for void) as the
    C type `c_type`; None when it fits."""
    callbacks = stand_ins.CALLBACKS if callbacks is None else callbacks
    if c_type == "void":
        return None if declared is None else f"{where}: void in the header, {declared.__name__} here"
    if declared is None:
        return f"{where}: {c_type} in the header, nothing declared here"
    if c_type in callbacks or c_type.endswith("*"):
        if c_type in callbacks:
            expected = callbacks[c_type]
            return None if declared is expected else f"{where}: callback {c_type} in the header, {declared.__name__} here"
        pointee = c_type[:-1]
        if declared is ctypes.c_void_p or (pointee == "char" and declared is ctypes.c_char_p):
            return None
        if hasattr(declared, "_type_") and issubclass(declared, ctypes._Pointer):
            target = declared._type_
            if pointee in stand_ins.STRUCTS and target is stand_ins.STRUCTS[pointee]:
                return None
            if pointee in SCALARS and type_problem(where, pointee, target) is None:
                return None
        return f"{where}: pointer {c_type} in the header, {declared.__name__} here"
    if c_type not in SCALARS:
        return f"{where}: {c_type} is a type this check does not know"
    size, signed = SCALARS[c_type]
    if declared not in SIGNED | UNSIGNED:
        return f"{where}: {c_type} in the header, {declared.__name__} here"
    declared_signed = declared in SIGNED
    if ctypes.sizeof(declared) != size or declared_signed != signed:
        return (f"{where}: {'' if signed else 'un'}signed {size}-byte {c_type} in the header, "
                f"{'' if declared_signed else 'un'}signed {ctypes.sizeof(declared)}-byte {declared.__name__} here")
    return None


def prototype_problems(prototypes, functions, callbacks=None):
    problems = []
    for library, table in prototypes.items():
        for name, (restype, argtypes) in table.items():
            if name not in functions:
                problems.append(f"{name}: not in the headers")
                continue
            prefix = next((p for p in LIBRARY_OF_PREFIX if name.startswith(p)), None)
            if LIBRARY_OF_PREFIX.get(prefix) != library:
                problems.append(f"{name}: declared for {library}")
            result, parameters = functions[name]
            problems.append(type_problem(f"{name} result", result, restype, callbacks))
            if len(parameters) != len(argtypes):
                problems.append(f"{name}: {len(parameters)} parameters in the header, {len(argtypes)} here")
                continue
            for i, (c_type, declared) in enumerate(zip(parameters, argtypes)):
                problems.append(type_problem(f"{name} parameter {i + 1}", c_type, declared, callbacks))
    return [p for p in problems if p is not None]


def struct_problems(records, structs):
    problems = []
    for name, record in records.items():
        fields = structs.get(name)
        if fields is None:
            problems.append(f"{name}: not in the headers")
            continue
        declared = [(f[0], f[1]) for f in record._fields_]
        if [f[0] for f in declared] != [f[0] for f in fields]:
            problems.append(f"{name}: fields {[f[0] for f in declared]} here, {[f[0] for f in fields]} in the header")
            continue
        for (field, c_type, array), (_, field_type) in zip(fields, declared):
            if array:
                problems.append(f"{name}.{field}: an array, which this check does not compare")
                continue
            problems.append(type_problem(f"{name}.{field}", c_type, field_type))
    return [p for p in problems if p is not None]


def callback_problems(callbacks, headers):
    problems = []
    for name, declared in callbacks.items():
        if name not in headers:
            problems.append(f"{name}: not in the headers")
            continue
        result, parameters = headers[name]
        problems.append(type_problem(f"{name} result", result, declared._restype_))
        if len(parameters) != len(declared._argtypes_):
            problems.append(f"{name}: {len(parameters)} parameters in the header, {len(declared._argtypes_)} here")
            continue
        for i, (c_type, argtype) in enumerate(zip(parameters, declared._argtypes_)):
            problems.append(type_problem(f"{name} parameter {i + 1}", c_type, argtype))
    return [p for p in problems if p is not None]


def test_the_headers_are_read():
    text = header_text()
    functions = header_functions(text)
    # A reading that found nothing would pass every check below.
    assert functions["Q52Sim_GetLastSetting"] == ("uint32_t", ["uint32_t", "void*", "uint32_t"])
    assert functions["KetraSim_DeliveredCount"] == ("uint64_t", [])
    assert functions["NomixSim_CaptureText"] == ("size_t", ["size_t", "char*", "size_t"])
    assert functions["Q52Sim_SetWfdVersion"] == ("void", ["uint8_t*"])
    assert header_structs(text)["Q52SIM_REPLY"] == [("result", "int32_t", False), ("bytesReturned", "uint32_t", False),
                                                   ("status", "uint32_t", False)]
    assert header_callbacks(text)["KETRA_SIM_HOOK"] == ("void", ["void*"])


def test_every_prototype_is_the_headers():
    assert prototype_problems(stand_ins.PROTOTYPES, header_functions(header_text())) == []


def test_the_records_and_callbacks_the_tests_build_are_the_headers():
    text = header_text()
    assert struct_problems(stand_ins.STRUCTS, header_structs(text)) == []
    assert callback_problems(stand_ins.CALLBACKS, header_callbacks(text)) == []
    for name, record in stand_ins.STRUCTS.items():
        # Widths and kinds agree field by field; the size follows, but is
        # the one thing a driver's handler reads past when it is wrong.
        assert ctypes.sizeof(record) == {"Q52SIM_CALL": 64, "Q52SIM_REPLY": 12}[name]


def test_every_control_the_tests_call_is_declared():
    declared = {name for table in stand_ins.PROTOTYPES.values() for name in table}
    here = pathlib.Path(__file__).resolve().parent
    called = set()
    for path in here.glob("*.py"):
        if path.name == pathlib.Path(__file__).name:
            continue
        called |= set(re.findall(r"\b((?:Q52Sim|KetraSim|NomixSim)_\w+)\b", path.read_text()))
    assert called - declared == set()


def test_the_entry_point_numbers_are_the_headers():
    defines = dict(re.findall(r"#define (KETRA_SIM_CALL_\w+) (\d+)", header_text()))
    for name in ("KETRA_SIM_CALL_GET_ADAPTER_LIST", "KETRA_SIM_CALL_UNINITIALIZE"):
        assert getattr(stand_ins, name) == int(defines[name])


@pytest.mark.parametrize("table, problems", [
    ({"libq52mudll.so": {"Q52Sim_CallCount": (ctypes.c_int, ())}},
     ["Q52Sim_CallCount result: unsigned 4-byte uint32_t in the header, signed 4-byte c_int here"]),
    ({"libketraapi.so": {"KetraSim_DeliveredCount": (ctypes.c_uint32, ())}},
     ["KetraSim_DeliveredCount result: unsigned 8-byte uint64_t in the header, unsigned 4-byte c_uint here"]),
    ({"libketraapi.so": {"KetraSim_RegisteredFunction": (ctypes.c_int, ())}},
     ["KetraSim_RegisteredFunction result: pointer void* in the header, c_int here"]),
    ({"libketraapi.so": {"KetraSim_RegisteredContext": (None, ())}},
     ["KetraSim_RegisteredContext result: void* in the header, nothing declared here"]),
    ({"libq52mudll.so": {"Q52Sim_GetLastSetting": (ctypes.c_uint32, (ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32))}},
     ["Q52Sim_GetLastSetting parameter 2: pointer void* in the header, c_uint here"]),
    ({"libq52mudll.so": {"Q52Sim_SetDcmCapable": (None, ())}},
     ["Q52Sim_SetDcmCapable: 1 parameters in the header, 0 here"]),
    ({"libq52mudll.so": {"Q52Sim_SetHandler": (None, (ctypes.c_int, ctypes.c_void_p))}},
     ["Q52Sim_SetHandler parameter 1: callback Q52SIM_HANDLER in the header, c_int here"]),
    ({"libnomix.so": {"KetraSim_WaitIdle": (None, ())}}, ["KetraSim_WaitIdle: declared for libnomix.so"]),
    ({"libnomix.so": {"NomixSim_Nothing": (None, ())}}, ["NomixSim_Nothing: not in the headers"]),
])
def test_a_wrong_prototype_is_named(table, problems):
    assert prototype_problems(table, header_functions(header_text())) == problems


def test_a_wrong_record_or_callback_is_named():
    text = header_text()
    reply = type("Q52SIM_REPLY", (ctypes.Structure,), {"_fields_": [
        ("result", ctypes.c_uint32), ("bytesReturned", ctypes.c_uint32), ("status", ctypes.c_uint32)]})
    call = type("Q52SIM_CALL", (ctypes.Structure,), {"_fields_": [("mac", ctypes.c_void_p), ("command", ctypes.c_uint32)]})
    assert struct_problems({"Q52SIM_REPLY": reply, "Q52SIM_CALL": call}, header_structs(text)) == [
        "Q52SIM_REPLY.result: signed 4-byte int32_t in the header, unsigned 4-byte c_uint here",
        "Q52SIM_CALL: fields ['mac', 'command'] here, ['mac', 'command', 'window', 'arg4', 'arg5', 'request', "
        "'requestSize', 'response', 'responseSize'] in the header"]
    # A reply pointer taken as a number, and a hook that claims to answer.
    handler = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(stand_ins.Q52SIM_CALL), ctypes.c_size_t)
    hook = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
    assert callback_problems({"Q52SIM_HANDLER": handler, "KETRA_SIM_HOOK": hook}, header_callbacks(text)) == [
        "Q52SIM_HANDLER parameter 3: pointer Q52SIM_REPLY* in the header, c_ulong here",
        "KETRA_SIM_HOOK result: void in the header, c_int here"]
