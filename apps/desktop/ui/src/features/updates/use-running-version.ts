import { useEffect, useState } from 'react';
import { getAppInfo } from '@/lib/app-info';

// The running version, empty until the program has answered.
export function useRunningVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let live = true;
    void getAppInfo().then((info) => {
      if (live) setVersion(info.current);
    });
    return () => {
      live = false;
    };
  }, []);
  return version;
}
