"""Laboratory images read from Python values (always buffered, as they are
only read inside agent definitions) and written back."""
import pytest

import _conversion_testing as t
from helpers import Err, check

NO_MATCH = Err("data did not match any variant of untagged enum LaboratoryImage")

CASES = [
    ({"containerfile": "FROM x"}, {"containerfile": "FROM x"}),
    ({"containerfile": b"FROM x", "registry": "r.io", "name": "n", "tag": "t"}, {"containerfile": "FROM x"}),
    ({"tag": "stable", "name": "team/lab", "registry": "registry.local"},
     {"registry": "registry.local", "name": "team/lab", "tag": "stable"}),
    ({"registry": "r", "name": "n", "tag": None, "digest": "sha256:x"},
     {"registry": "r", "name": "n", "digest": "sha256:x"}),
    (("r", "n", "t", None), {"registry": "r", "name": "n", "tag": "t"}),
    ({"registry": "r", "name": "n", "tag": "t", "digest": "d"}, NO_MATCH),
    ({"registry": "r", "name": "n"}, NO_MATCH),
    ({"containerfile": None}, NO_MATCH),
    ({"containerfile": bytearray(b"x")}, Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    ("FROM x", NO_MATCH),
]


@pytest.mark.parametrize("value, expected", CASES)
def test_laboratory_image(value, expected):
    check(t.laboratory_image, value, expected)


def test_compact_json_in_key_order():
    assert t.json_laboratory_image({"tag": "stable", "name": "team/lab", "registry": "registry.local"}) == (
        '{"registry":"registry.local","name":"team/lab","tag":"stable"}')


@pytest.mark.parametrize("value, expected", [
    ({"registry": "r", "name": "n", "digest": "d"}, {"registry": "r", "name": "n", "digest": "d"}),
    ({"registry": "r", "name": "n", "tag": "t", "digest": "d"},
     Err("data did not match any variant of untagged enum RegistryFirst")),
    ({"registry": "r", "name": "n"}, Err("data did not match any variant of untagged enum RegistryFirst")),
])
def test_rule_across_fields_holds_on_every_reading_road(value, expected):
    check(t.registry_first, value, expected)
