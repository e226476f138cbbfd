-- Example configuration script for kalk(1).
--
-- Copy it to ~/.kalk.lua, or load it with `kalk -c kalk.lua`. kalk runs the
-- file, then calls init(), which registers each function with
--   register(name, count, help)
-- where count says what the function receives:
--   -1  the whole stack as one table, element 1 being the bottom value;
--    1  the top value;
--    2  the top value and the value below it, in that order;
--    3 to 64  that many values from the top as one table, bottom first.
-- The global table options, if set, gives defaults to the options of a
-- session at the prompt, as in
--   options = { stack = 4, undo = 100 }
-- Every function returns one number. Only the base, package, table, math and
-- debug libraries are available: no string, io or os.

local nan = 0 / 0

local function isinteger(x)
  return x == math.floor(x)
end

-- Whole stack: sum and product of all values (0 and 1 for an empty stack).

function sum(values)
  local s = 0
  for _, v in ipairs(values) do
    s = s + v
  end
  return s
end

function prod(values)
  local p = 1
  for _, v in ipairs(values) do
    p = p * v
  end
  return p
end

-- Sample standard deviation, with n - 1 in the denominator; NaN for fewer
-- than two values.
function stddev(values)
  local n = #values
  if n < 2 then
    return nan
  end
  local mean = sum(values) / n
  local squares = 0
  for _, v in ipairs(values) do
    squares = squares + (v - mean) ^ 2
  end
  return math.sqrt(squares / (n - 1))
end

-- One value.

-- n! for a whole n >= 0; NaN otherwise. Beyond 170! a double overflows.
function fact(n)
  if n < 0 or not isinteger(n) then
    return nan
  end
  if n > 170 then
    return math.huge
  end
  local f = 1
  for i = 2, n do
    f = f * i
  end
  return f
end

function deg(radians)
  return radians * 180 / math.pi
end

function rad(degrees)
  return degrees * math.pi / 180
end

function c2f(celsius)
  return celsius * 9 / 5 + 32
end

function f2c(fahrenheit)
  return (fahrenheit - 32) * 5 / 9
end

-- Two values: the first parameter is the top of the stack, the second the
-- value below it, so `n k ncr` arrives here as ncr(k, n).

-- The number of ways to choose k of n, for whole n and k; 0 when k > n.
function ncr(k, n)
  if n < 0 or not isinteger(n) or not isinteger(k) then
    return nan
  end
  if k < 0 or k > n then
    return 0
  end
  k = math.min(k, n - k)
  local r = 1
  for i = 1, k do
    -- Each partial product is itself a binomial coefficient, so the
    -- division is exact.
    r = r * (n - k + i) / i
  end
  return r
end

-- The length of the hypotenuse, scaled so that large sides do not overflow.
-- kalk now has a built-in hypot too. A script function wins over the
-- built-in words added with it (the stack words, the scientific functions
-- and the display modes), so this one is called while it is registered;
-- leave it out to get the built-in one (the C library's hypot), whose
-- results can differ from these in the last digit.
function hypot(a, b)
  a, b = math.abs(a), math.abs(b)
  local m = math.max(a, b)
  if m == 0 or m == math.huge then
    return m
  end
  a, b = a / m, b / m
  return m * math.sqrt(a * a + b * b)
end

function init()
  register("sum", -1, "sum of all values")
  register("prod", -1, "product of all values")
  register("stddev", -1, "sample standard deviation of all values")
  register("fact", 1, "factorial: n fact")
  register("deg", 1, "radians to degrees")
  register("rad", 1, "degrees to radians")
  register("c2f", 1, "degrees Celsius to Fahrenheit")
  register("f2c", 1, "degrees Fahrenheit to Celsius")
  register("ncr", 2, "binomial coefficient: n k ncr")
  register("hypot", 2, "hypotenuse of two sides: a b hypot")
end
