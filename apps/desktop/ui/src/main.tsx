import { mountInterface } from '@/app/mount-interface';

mountInterface();
