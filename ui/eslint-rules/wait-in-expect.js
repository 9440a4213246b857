// A browser test asserts on what the page shows once it has settled, and a busy machine
// settles late: reading the page once and asserting on that value fails whenever the page
// is a little slower than the test. A read of the page is refused wherever its one value
// reaches an assertion or decides a throw: inside `expect(...)`, through a variable or a
// `.then` callback that holds it, or in the test of an `if` that throws.
// `expect.poll(() => locator.read())` reads again until the assertion holds; a read kept in
// a variable may still decide a branch or act, as long as no assertion or throw reads it.

// Locator and page methods that read the page's state as it is at this instant.
const READS = new Set([
  'isVisible',
  'isHidden',
  'isEnabled',
  'isDisabled',
  'isChecked',
  'isEditable',
  'count',
  'all',
  'textContent',
  'innerText',
  'innerHTML',
  'inputValue',
  'getAttribute',
  'allTextContents',
  'allInnerTexts',
  'boundingBox',
  'ariaSnapshot',
  'evaluate',
  'evaluateAll',
  'content',
  'title',
  'url',
]);
const FUNCTIONS = new Set(['ArrowFunctionExpression', 'FunctionExpression', 'FunctionDeclaration']);

function readName(call) {
  if (call.type !== 'CallExpression') return null;
  const callee = call.callee;
  if (
    callee.type !== 'MemberExpression' ||
    callee.computed ||
    callee.property.type !== 'Identifier'
  )
    return null;
  // `Promise.all` gathers promises: what it reads is whatever they read.
  if (callee.object.type === 'Identifier' && callee.object.name === 'Promise') return null;
  return READS.has(callee.property.name) ? callee.property.name : null;
}

// Whether `call` is `expect(...)` or `expect.soft(...)`: an assertion on the value it is given
// (`expect.poll` is handed a function, whose reads run again on every try).
function isExpect(call) {
  const callee = call.callee;
  if (callee.type === 'Identifier') return callee.name === 'expect';
  return (
    callee.type === 'MemberExpression' &&
    callee.object.type === 'Identifier' &&
    callee.object.name === 'expect' &&
    callee.property.type === 'Identifier' &&
    ['soft', 'poll'].includes(callee.property.name)
  );
}

// Whether `call` asserts on its arguments: `expect(…)`, a matcher of one
// (`expect(x).not.toBe(…)`, whose expected value is read once too), or Node's `assert`.
// A matcher of `expect.poll` reads the page again and compares it with a value the test may
// have kept on purpose before it acted (what the page showed before): `held` allows that one.
function asserts(call, held) {
  if (isExpect(call)) return true;
  let callee = call.callee;
  if (callee.type === 'Identifier') return callee.name === 'assert';
  if (callee.type !== 'MemberExpression') return false;
  while (callee.type === 'MemberExpression') callee = callee.object;
  if (callee.type === 'Identifier') return callee.name === 'assert';
  if (callee.type !== 'CallExpression' || !isExpect(callee)) return false;
  const polled =
    callee.callee.type === 'MemberExpression' && callee.callee.property.name === 'poll';
  return !(polled && held);
}

// Whether `node` holds a throw of its own (not one inside a function it defines).
function throws(node) {
  if (!node || typeof node.type !== 'string' || FUNCTIONS.has(node.type)) return false;
  if (node.type === 'ThrowStatement') return true;
  return Object.entries(node).some(
    ([key, value]) =>
      key !== 'parent' &&
      (Array.isArray(value)
        ? value.some(throws)
        : value && typeof value === 'object' && throws(value)),
  );
}

const contains = (outer, inner) =>
  outer.range[0] <= inner.range[0] && inner.range[1] <= outer.range[1];

export default {
  meta: {
    type: 'problem',
    docs: { description: 'Browser assertions wait for what they assert' },
    messages: {
      once:
        '`{{name}}()` reads the page once and the assertion does not wait for it: use ' +
        '`await expect.poll(() => ….{{name}}()).…`, which reads again until it holds',
      held:
        '`{{held}}` holds one read of the page (`{{name}}()`) and the assertion does not wait ' +
        'for it: read it inside `await expect.poll(() => ….{{name}}()).…`, which reads again ' +
        'until it holds',
      thrown:
        '`{{name}}()` reads the page once and a throw depends on it: assert with ' +
        '`await expect.poll(() => ….{{name}}()).…`, which reads again until it holds',
    },
    schema: [],
  },
  create(context) {
    const source = context.sourceCode;
    const seen = new Set();

    // Follows the value read at `from` up the tree to where it is used: an assertion, a
    // throw, or a variable (whose own uses are followed in turn). `held` names the variable
    // that carries it, `start` is where that variable is declared.
    function follow(from, name, held, start) {
      for (let child = from, parent = from.parent; parent; child = parent, parent = parent.parent) {
        // A read inside a function runs when the function does: expect.poll runs it again.
        // A function that only uses a value read before it keeps that one value.
        if (FUNCTIONS.has(parent.type) && contains(parent, start)) return;
        if (
          parent.type === 'CallExpression' &&
          parent.arguments.includes(child) &&
          asserts(parent, held)
        ) {
          const messageId = held ? 'held' : 'once';
          context.report({ node: from, messageId, data: { name, held } });
          return;
        }
        // Handed to a function of the file's own: its parameter holds the read.
        if (parent.type === 'CallExpression' && parent.arguments.includes(child)) {
          const fn = parent.callee.type === 'Identifier' ? functionOf(parent.callee) : null;
          const param = fn?.params[parent.arguments.indexOf(child)];
          if (param?.type === 'Identifier') {
            const variable = source.getDeclaredVariables(fn).find((v) => v.name === param.name);
            if (variable) carry(fn, [variable], name);
          }
        }
        if (parent.type === 'IfStatement' && parent.test === child) {
          if (throws(parent.consequent) || throws(parent.alternate))
            context.report({ node: from, messageId: 'thrown', data: { name } });
          return;
        }
        if (parent.type === 'VariableDeclarator' && parent.init === child) {
          carry(parent, source.getDeclaredVariables(parent), name);
          return;
        }
        if (
          parent.type === 'AssignmentExpression' &&
          parent.right === child &&
          parent.left.type === 'Identifier'
        ) {
          const variable = findVariable(parent.left);
          if (variable) carry(parent, [variable], name);
          return;
        }
        // `state.n = read()`: every later `state.n` holds it.
        if (
          parent.type === 'AssignmentExpression' &&
          parent.right === child &&
          parent.left.type === 'MemberExpression'
        ) {
          carryMember(parent, name);
          return;
        }
        // `read().then((value) => …)`: the callback's parameter holds the read.
        if (
          parent.type === 'MemberExpression' &&
          parent.object === child &&
          !parent.computed &&
          parent.property.name === 'then' &&
          parent.parent.type === 'CallExpression' &&
          parent.parent.callee === parent
        ) {
          const callback = parent.parent.arguments[0];
          if (callback && FUNCTIONS.has(callback.type) && callback.params.length > 0)
            carry(callback, source.getDeclaredVariables(callback).slice(0, 1), name);
        }
      }
    }

    function carry(start, variables, name) {
      for (const variable of variables) {
        if (seen.has(variable)) continue;
        seen.add(variable);
        for (const reference of variable.references) {
          if (reference.init || !reference.isRead()) continue;
          follow(reference.identifier, name, variable.name, start);
        }
      }
    }

    // The reads of the member `assignment` sets, through the variable at its root.
    function carryMember(assignment, name) {
      const text = source.getText(assignment.left);
      let root = assignment.left;
      while (root.type === 'MemberExpression') root = root.object;
      const variable = root.type === 'Identifier' ? findVariable(root) : null;
      if (!variable) return;
      for (const reference of variable.references) {
        let member = reference.identifier;
        while (member.parent.type === 'MemberExpression' && member.parent.object === member)
          member = member.parent;
        if (member === assignment.left || member.range[0] < assignment.range[1]) continue;
        for (let m = reference.identifier.parent; m !== member.parent; m = m.parent)
          if (source.getText(m) === text) {
            follow(m, name, text, assignment);
            break;
          }
      }
    }

    // The function an identifier names, when the file defines it.
    function functionOf(identifier) {
      const variable = findVariable(identifier);
      const def = variable?.defs[0];
      if (!def) return null;
      if (def.node.type === 'FunctionDeclaration') return def.node;
      if (
        def.node.type === 'VariableDeclarator' &&
        def.node.init &&
        FUNCTIONS.has(def.node.init.type)
      )
        return def.node.init;
      return null;
    }

    function findVariable(identifier) {
      for (let scope = source.getScope(identifier); scope; scope = scope.upper) {
        const variable = scope.set.get(identifier.name);
        if (variable) return variable;
      }
      return null;
    }

    return {
      CallExpression(node) {
        const name = readName(node);
        if (name) follow(node, name, '', node);
      },
    };
  },
};
