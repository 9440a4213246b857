// Typed work on a screen is kept by the form pattern (`useForm`, `useDraft`): it alone knows
// that what a save has on its way is not unsaved, and keeps a save that failed after the user
// left as unsaved work. A screen that asks about unsaved changes itself, or files failed saves
// by hand, loses one of those.

// What only the form pattern itself uses.
const OWN = new Set(['useUnsavedChanges', 'keepFailed', 'withFailedSave', 'takeFailed']);

export default {
  meta: {
    type: 'problem',
    docs: { description: 'Screens keep typed work through useForm or useDraft' },
    messages: {
      own:
        "`{{name}}` is the form pattern's own: keep typed work with `useForm` (a stored " +
        'record) or `useDraft` (a new entry), and leave with their `guard` or `drop`',
    },
    schema: [],
  },
  create(context) {
    const report = (node, name) => context.report({ node, messageId: 'own', data: { name } });
    // The name a key or member stands for: `a.name`, `a['name']`, `{ name: … }`.
    const nameOf = (key, computed) => {
      if (!computed && key.type === 'Identifier') return key.name;
      if (key.type === 'Literal') return String(key.value);
      if (key.type === 'TemplateLiteral' && key.expressions.length === 0)
        return key.quasis[0].value.cooked;
      return null;
    };
    const check = (node, name) => {
      if (name !== null && OWN.has(name)) report(node, name);
    };
    return {
      ImportSpecifier(node) {
        check(node, nameOf(node.imported, false));
      },
      // Reached another way: a namespace import's member (`frame.useUnsavedChanges`,
      // `frame['keepFailed']`), or taken out of it (`const { keepFailed: file } = frame`).
      MemberExpression(node) {
        check(node, nameOf(node.property, node.computed));
      },
      'ObjectPattern > Property'(node) {
        check(node, nameOf(node.key, node.computed));
      },
    };
  },
};
